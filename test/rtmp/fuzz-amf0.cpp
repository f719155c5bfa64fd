/* libFuzzer entry for the AMF0 decoder: the input is an FLV script tag or command body.
 * Run: fuzz/fuzz-amf0 -dict=test/rtmp/amf.dict test/rtmp/fuzz-seeds/amf0 */
#include "amf.h"
#include "rtmp-log.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>

static void quiet(int, const char *, va_list) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	RTMP_SetLogCallback(quiet);
	RTMP_SetLogLevel(RTMP_LOG_ALL);
	for (bool names : {false, true}) {
		AMFObj obj;
		if (AMF_DecodeObject(&obj, (const char *)data, (int)size, names) >= 0) {
			AMF_DumpObject(&obj);
			/* What decodes must encode again within its own size plus room. */
			char out[1 << 16];
			AMF_Encode(&obj, out, out + sizeof(out));
		}
		AMF_Clear(&obj);
	}
	return 0;
}
