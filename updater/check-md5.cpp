/* CheckFileMd5 over the kit's MD5, block by block so a package of any size fits. */
#include "check-md5.h"

#include "md5.h"

#include <cstdio>
#include <memory>
#include <vector>

bool CheckFileMd5(const std::string &path, const std::string &expected)
{
	std::unique_ptr<FILE, int (*)(FILE *)> file(fopen(path.c_str(), "rb"), fclose);
	if (!file)
		return false;
	MD5Context ctx;
	MD5Init(&ctx);
	std::vector<uint8_t> block(1 << 20);
	size_t n;
	while ((n = fread(block.data(), 1, block.size(), file.get())) > 0)
		MD5Update(&ctx, block.data(), (uint32_t)n);
	if (ferror(file.get()))
		return false;
	uint8_t digest[16];
	MD5Final(digest, &ctx);
	return MD5DigestText(digest) == expected;
}
