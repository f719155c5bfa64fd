/* A stand-in for the muxing program in the packet-logic tests: keeps its arguments and
 * everything it reads so that tests can check the command line and the bytes on the
 * pipe, and fails on request.
 *
 * Environment:
 *   MUX_RECORD_DIR    folder of <pid>.args (arguments, each ended by a zero byte) and
 *                     <pid>.in (standard input as read)
 *   MUX_RECORD_LIMIT  read at most this many bytes, then end (default: everything)
 *   MUX_RECORD_ERROR  text written to standard error before the end
 *   MUX_RECORD_EXIT   exit code (default 0)
 *   MUX_RECORD_GATE   after the input, wait (at most 10 s) until this file exists */
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv)
{
	const char *dir = getenv("MUX_RECORD_DIR");
	if (!dir)
		return 3;
	const std::string base = std::string(dir) + "/" + std::to_string(getpid());

	FILE *args = fopen((base + ".args.tmp").c_str(), "wb");
	for (int i = 0; i < argc; i++)
		fwrite(argv[i], 1, std::string(argv[i]).size() + 1, args);
	fclose(args);
	rename((base + ".args.tmp").c_str(), (base + ".args").c_str());

	const char *limit_text = getenv("MUX_RECORD_LIMIT");
	long long limit = limit_text ? atoll(limit_text) : -1;
	FILE *in = fopen((base + ".in").c_str(), "wb");
	char buffer[65536];
	for (;;) {
		size_t want = sizeof(buffer);
		if (limit >= 0 && (long long)want > limit)
			want = (size_t)limit;
		if (want == 0)
			break;
		const ssize_t got = read(0, buffer, want);
		if (got <= 0)
			break;
		fwrite(buffer, 1, (size_t)got, in);
		fflush(in);
		if (limit >= 0)
			limit -= got;
	}
	fclose(in);

	if (const char *error = getenv("MUX_RECORD_ERROR"))
		fprintf(stderr, "%s", error);
	if (const char *gate = getenv("MUX_RECORD_GATE"))
		for (int i = 0; i < 1000 && access(gate, F_OK) != 0; i++)
			usleep(10000);
	const char *code = getenv("MUX_RECORD_EXIT");
	return code ? atoi(code) : 0;
}
