/* Fuzz entry point for the Annex-B helpers: any bytes must walk, split and convert
 * without a fault, the split must keep every byte it takes, and the start code search
 * must agree with a plain scan.
 *
 * Build:  CC=clang CXX=clang++ BUILD_DIR=build-fuzz tools/build.sh -DTAVI_ASAN=ON -DTAVI_FUZZ=ON
 * Run:    build-fuzz/fuzz/fuzz-bitstream -dict=test/bitstream/annexb.dict \
 *             -max_total_time=60 -timeout=5 test/bitstream/seeds */
#include "zub-avc.h"
#include "zub-hevc.h"
#include "zub-nal.h"
#include "util/bmem.h"

#include <cstring>

namespace
{

const uint8_t *plain_search(const uint8_t *start, const uint8_t *end)
{
	for (const uint8_t *p = start; end - p > 3; p++) {
		if (p[0] == 0 && p[1] == 0 && p[2] == 1)
			return (p > start && p[-1] == 0) ? p - 1 : p;
	}
	return end;
}

void split(bool hevc, const uint8_t *data, size_t size)
{
	uint8_t *p, *h, *s;
	size_t ps, hs, ss;
	if (hevc)
		zub_extract_hevc_headers(data, size, &p, &ps, &h, &hs, &s, &ss);
	else
		zub_extract_avc_headers(data, size, &p, &ps, &h, &hs, &s, &ss);
	if (ps + hs + ss > size)
		__builtin_trap();
	bfree(p);
	bfree(h);
	bfree(s);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	/* A copy of exactly the input's size, so any read past the end is caught. */
	uint8_t *copy = static_cast<uint8_t *>(bmemdup(data, size));
	const uint8_t *end = copy + size;

	for (size_t from = 0; from < 4 && from <= size; from++) {
		if (zub_nal_find_startcode(copy + from, end) != plain_search(copy + from, end))
			__builtin_trap();
	}

	zub_avc_keyframe(copy, size);
	zub_hevc_keyframe(copy, size);
	split(false, copy, size);
	split(true, copy, size);

	uint8_t *header = nullptr;
	size_t header_size = zub_parse_avc_header(&header, copy, size);
	if (header_size && !header)
		__builtin_trap();
	bfree(header);

	encoder_packet src = {}, out;
	src.data = copy;
	src.size = size;
	zub_parse_avc_packet(&out, &src);
	zub_encoder_packet_release(&out);

	bfree(copy);
	return 0;
}
