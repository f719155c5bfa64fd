/* libFuzzer entry for the AMF3 decoder: the input is an AMF3 object as found after an
 * AVM+ marker.  Run: fuzz/fuzz-amf3 -dict=test/rtmp/amf.dict test/rtmp/fuzz-seeds/amf3 */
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
	for (bool marker : {true, false}) {
		AMFObj obj;
		if (AMF3_Decode(&obj, (const char *)data, (int)size, marker) >= 0)
			AMF_DumpObject(&obj);
		AMF_Clear(&obj);
	}
	AMFProp prop;
	AMF3Prop_Decode(&prop, (const char *)data, (int)size, true);
	AMFProp_Clear(&prop);
	return 0;
}
