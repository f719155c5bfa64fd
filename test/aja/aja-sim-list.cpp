// Lists the simulated cards a fresh process sees (index, model, serial, device ID), after
// the kit's log lines, for the environment test.
#include "aja-kit.h"

#include "util/base.h"

#include <cstdarg>
#include <cstdio>

static void print_log(int level, const char *format, va_list args, void *)
{
	printf("%s: ", level == LOG_WARNING ? "warning" : level == LOG_INFO ? "info" : "other");
	vprintf(format, args);
	printf("\n");
}

int main()
{
	base_set_log_handler(print_log, nullptr);
	CNTV2DeviceScanner scanner;
	for (const NTV2DeviceInfo &info : scanner.GetDeviceInfoList()) {
		CNTV2Card card(UWord(info.deviceIndex));
		std::string serial;
		if (!card.GetSerialNumberString(serial))
			serial = "-";
		printf("%u %s %s 0x%08X\n", info.deviceIndex, card.GetModelName().c_str(),
		       serial.c_str(), unsigned(card.GetDeviceID()));
	}
	return 0;
}
