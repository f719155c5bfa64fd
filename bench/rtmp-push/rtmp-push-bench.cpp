/* Pushes every tag of one FLV to a local nginx RTMP ingest as fast as it accepts them,
 * then has "ffmpeg -i x.flv -c copy -f flv rtmp://..." push the same file, in the same
 * run.  Prints throughput (MB/s) and CPU time per MB of each, and the ratios.
 *
 * With --tls both push over rtmps://localhost through stunnel in front of nginx, with a
 * test CA made by openssl that both clients verify the server against.
 *
 * Usage: bench-rtmp-push [--tls] [seconds-of-media (default 60)] [rounds (default 3)] */
#include "nginx-rtmp.h"
#include "peer-process.h"
#include "rtmp.h"
#include "rtmp-log.h"
#include "tls-peer.h"

#include <util/bmem.h>

#include <sys/resource.h>
#include <sys/time.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>

namespace
{

struct Cost {
	double seconds = 0;
	double cpu = 0;
};

double cpu_of(const struct rusage &u)
{
	return (double)u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + (double)u.ru_stime.tv_sec +
	       u.ru_stime.tv_usec / 1e6;
}

/* Runs a peer to its end (bounded); its CPU time goes to cpu_seconds when given. */
bool run(const std::vector<std::string> &args, double *cpu_seconds = nullptr)
{
	const peer::Result r = peer::run(args, 600000);
	if (cpu_seconds)
		*cpu_seconds = r.cpu_seconds;
	return r.ok();
}

/* The tags of the file, each with its previous-tag size, ready for RTMP_Write. */
std::vector<std::string> flv_tags(const std::string &data)
{
	std::vector<std::string> tags;
	size_t pos = 13;
	while (pos + 11 <= data.size()) {
		size_t size = ((size_t)(uint8_t)data[pos + 1] << 16) |
			      ((size_t)(uint8_t)data[pos + 2] << 8) | (uint8_t)data[pos + 3];
		if (pos + 11 + size + 4 > data.size())
			break;
		tags.push_back(data.substr(pos, 11 + size + 4));
		pos += 11 + size + 4;
	}
	return tags;
}

void quiet(int, const char *, va_list) {}

bool push_ours(const std::string &url, const std::vector<std::string> &tags, const char *name)
{
	RTMPContext r;
	RTMP_InitContext(&r);
	RTMP_ResetDefaults(&r);
	memset(&r.m_link, 0, sizeof(r.m_link));
	bool ok = RTMP_ApplyUrl(&r, url.c_str());
	RTMP_SetPublishMode(&r);
	TextRef key{(char *)name, (int32_t)strlen(name)};
	RTMP_AddStreamPath(&r, &key);
	r.m_nOutChunk = 4096;
	r.m_bNagle = true;
	r.m_link.timeout = 10;
	ok = ok && RTMP_Connect(&r, nullptr) && RTMP_OpenStream(&r, 0);
	for (size_t i = 0; ok && i < tags.size(); i++)
		ok = RTMP_Write(&r, tags[i].data(), (int)tags[i].size(), 0) == (int)tags[i].size();
	r.m_link.pubFlags |= RTMP_PUB_CLEAN;
	RTMP_Disconnect(&r);
	RTMP_TLS_Release(&r);
	return ok;
}

} // namespace

int main(int argc, char **argv)
{
	const bool tls = argc > 1 && strcmp(argv[1], "--tls") == 0;
	if (tls) {
		argc--;
		argv++;
	}
	int seconds = argc > 1 ? atoi(argv[1]) : 60;
	int rounds = argc > 2 ? atoi(argv[2]) : 3;
	RTMP_SetLogCallback(quiet);

	char tmpl[] = "/tmp/bench-rtmp-push-XXXXXX";
	if (!mkdtemp(tmpl))
		return 1;
	std::string flv = std::string(tmpl) + "/input.flv";
	std::string dur = std::to_string(seconds);
	if (!run({"ffmpeg",
		  "-nostdin",
		  "-v",
		  "error",
		  "-y",
		  "-f",
		  "lavfi",
		  "-i",
		  "testsrc2=size=1280x720:rate=30:duration=" + dur,
		  "-f",
		  "lavfi",
		  "-i",
		  "sine=duration=" + dur,
		  "-c:v",
		  "libx264",
		  "-preset",
		  "ultrafast",
		  "-b:v",
		  "6M",
		  "-c:a",
		  "aac",
		  "-f",
		  "flv",
		  flv})) {
		fprintf(stderr, "ffmpeg could not make the input\n");
		return 1;
	}
	std::ifstream in(flv, std::ios::binary);
	std::string data((std::istreambuf_iterator<char>(in)), {});
	std::vector<std::string> tags = flv_tags(data);
	double mb = (double)data.size() / (1024.0 * 1024.0);

	NginxRtmp nginx;
	if (!nginx.start()) {
		fprintf(stderr, "nginx did not start\n%s\n", nginx.error_log().c_str());
		return 1;
	}

	std::string url = nginx.url();
	std::vector<std::string> ffmpeg_tls;
	tls::Stunnel stunnel;
	if (tls) {
		const std::string pki = tls::make_test_pki(tmpl);
		if (pki.empty() || !stunnel.start(pki, nginx.port())) {
			fprintf(stderr, "no test CA or stunnel did not start\n");
			return 1;
		}
		/* Our contexts take the bundle when they are created. */
		RTMP_TLS_SetCABundle((pki + "/ca.pem").c_str());
		url = "rtmps://localhost:" + std::to_string(stunnel.port()) + "/live";
		ffmpeg_tls = {"-tls_verify", "1", "-ca_file", pki + "/ca.pem"};
	}

	Cost ours, theirs;
	int sessions = 0;
	for (int round = 0; round < rounds; round++) {
		std::string name = "ours" + std::to_string(round);
		struct rusage before, after;
		getrusage(RUSAGE_SELF, &before);
		auto t0 = std::chrono::steady_clock::now();
		if (!push_ours(url, tags, name.c_str())) {
			fprintf(stderr, "push failed\n");
			return 1;
		}
		nginx.wait_sessions_ended(++sessions);
		auto t1 = std::chrono::steady_clock::now();
		getrusage(RUSAGE_SELF, &after);
		ours.seconds += std::chrono::duration<double>(t1 - t0).count();
		ours.cpu += cpu_of(after) - cpu_of(before);

		double child = 0;
		std::vector<std::string> args = {"ffmpeg", "-nostdin", "-v",   "error", "-i",
						 flv,      "-c",       "copy", "-f",    "flv"};
		args.insert(args.end(), ffmpeg_tls.begin(), ffmpeg_tls.end());
		args.push_back(url + "/ffmpeg" + std::to_string(round));
		t0 = std::chrono::steady_clock::now();
		if (!run(args, &child)) {
			fprintf(stderr, "ffmpeg push failed\n");
			return 1;
		}
		nginx.wait_sessions_ended(++sessions);
		t1 = std::chrono::steady_clock::now();
		theirs.seconds += std::chrono::duration<double>(t1 - t0).count();
		theirs.cpu += child;
	}
	stunnel.stop();
	nginx.stop();
	run({"rm", "-rf", tmpl});

	double total = mb * rounds;
	printf("input: %.1f MB FLV (%d s, %zu tags), %d rounds each, %s\n", mb, seconds,
	       tags.size(), rounds, tls ? "rtmps through stunnel" : "plain rtmp");
	printf("%-8s %10s %14s\n", "", "MB/s", "CPU ms per MB");
	printf("%-8s %10.1f %14.2f\n", "ours", total / ours.seconds, 1000.0 * ours.cpu / total);
	printf("%-8s %10.1f %14.2f\n", "ffmpeg", total / theirs.seconds,
	       1000.0 * theirs.cpu / total);
	printf("ratio (ours / ffmpeg): throughput %.2f, CPU per MB %.2f\n",
	       theirs.seconds / ours.seconds, ours.cpu / theirs.cpu);
	return 0;
}
