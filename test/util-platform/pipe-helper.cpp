// Child program for the process-pipe tests.
//   args               prints each argument on its own line to standard output
//   count N CODE       reads N bytes of standard input, reports "received N SUM" on
//                      standard error (SUM: byte sum) and exits with CODE
//   produce N CODE     writes N bytes (i % 251) to standard output, "done" to standard
//                      error, exits with CODE
//   fds                prints its open descriptor numbers to standard output
//   hang               ignores SIGTERM and sleeps until killed
#include <dirent.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

int main(int argc, char **argv)
{
	if (argc < 2)
		return 100;
	std::string mode = argv[1];
	if (mode == "args") {
		for (int i = 2; i < argc; i++)
			printf("%s\n", argv[i]);
		return 0;
	}
	if (mode == "count" && argc == 4) {
		size_t want = strtoull(argv[2], nullptr, 10);
		size_t got = 0;
		unsigned long long sum = 0;
		std::vector<unsigned char> buf(65536);
		while (got < want) {
			ssize_t n = read(0, buf.data(), std::min(buf.size(), want - got));
			if (n <= 0)
				break;
			for (ssize_t i = 0; i < n; i++)
				sum += buf[i];
			got += (size_t)n;
		}
		fprintf(stderr, "received %zu %llu", got, sum);
		fflush(stderr);
		return atoi(argv[3]);
	}
	if (mode == "produce" && argc == 4) {
		size_t n = strtoull(argv[2], nullptr, 10);
		std::vector<unsigned char> data(n);
		for (size_t i = 0; i < n; i++)
			data[i] = (unsigned char)(i % 251);
		fwrite(data.data(), 1, n, stdout);
		fflush(stdout);
		fputs("done", stderr);
		return atoi(argv[3]);
	}
	if (mode == "fds") {
		DIR *d = opendir("/proc/self/fd");
		struct dirent *ent;
		int self = dirfd(d);
		while ((ent = readdir(d)) != nullptr) {
			if (ent->d_name[0] != '.' && atoi(ent->d_name) != self)
				printf("%s\n", ent->d_name);
		}
		closedir(d);
		return 0;
	}
	if (mode == "hang") {
		signal(SIGTERM, SIG_IGN);
		fputs("ready", stderr);
		fflush(stderr);
		for (;;)
			pause();
	}
	return 101;
}
