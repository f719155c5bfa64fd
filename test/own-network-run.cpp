/* tavi-own-network COMMAND [ARG...]: runs COMMAND in a network namespace of its own (the
 * loopback interface alone, up), for the test commands that are whole programs rather than
 * GoogleTest cases (the studio demonstration, which takes the studio's port 11111).  Where
 * the system refuses a namespace it says so and runs COMMAND on the machine's loopback. */
#include "own-network.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
	if (argc < 2) {
		fprintf(stderr, "usage: tavi-own-network COMMAND [ARG...]\n");
		return 2;
	}
	std::string error;
	if (!EnterOwnNetwork(error))
		fprintf(stderr, "tavi-own-network: no network of its own (%s): %s shares the "
				"machine's loopback\n",
			error.c_str(), argv[1]);
	execvp(argv[1], argv + 1);
	perror(argv[1]);
	return 127;
}
