/* The stand-in's push addresses. */
#include "push-address-store.h"

#include <jansson.h>

#include <random>

namespace live_service
{

namespace
{

std::string random_hex(size_t n)
{
	static thread_local std::mt19937_64 gen{std::random_device{}()};
	static const char digits[] = "0123456789abcdef";
	std::string out;
	for (size_t i = 0; i < n; i++)
		out += digits[gen() % 16];
	return out;
}

json_t *media_config(int width, int height, int vbit_rate, int abit_rate, int frame_rate)
{
	return json_pack("{s:i, s:i, s:i, s:i, s:i}", "width", width, "height", height,
			 "vbit_rate", vbit_rate, "abit_rate", abit_rate, "frame_rate", frame_rate);
}

json_t *encode_config(int width, int height, int vbit_rate, int frame_rate, int encode_type)
{
	return json_pack("{s:i, s:i, s:i, s:i, s:i}", "width", width, "height", height,
			 "vbit_rate", vbit_rate, "frame_rate", frame_rate, "encode_type",
			 encode_type);
}

} // namespace

bool PushAddressStore::configure(const std::string &json)
{
	json_t *root = json_loads(json.c_str(), 0, nullptr);
	json_t *port = json_object_get(root, "ingestPort");
	const bool ok = json_is_integer(port) && json_integer_value(port) > 0 &&
			json_integer_value(port) < 65536;
	if (ok) {
		std::lock_guard<std::mutex> lock(mutex_);
		ingest_port_ = json_integer_value(port);
	}
	json_decref(root);
	return ok;
}

void PushAddressStore::reset()
{
	std::lock_guard<std::mutex> lock(mutex_);
	ingest_port_ = 1935;
}

bool PushAddressStore::answer(Listener listener, const std::string &method,
			      const std::string &path, bool body_empty, Reply &out)
{
	if (path != querypub_path)
		return false;
	if (method != "GET" && !(listener == Listener::fallback && method == "POST" && body_empty))
		return false;

	std::string url;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		url = "rtmp://127.0.0.1:" + std::to_string(ingest_port_) + "/live/push" +
		      std::to_string(++served_) + "-" + random_hex(8) + "?txPRI=0";
	}
	json_t *media = json_array();
	json_array_append_new(media, media_config(1280, 720, 1500, 64, 25));
	json_array_append_new(media, media_config(1920, 1080, 3000, 128, 30));
	json_t *data = json_pack(
	    "{s:{s:s, s:i, s:s}, s:i, s:i, s:i, s:o, s:s, s:s, s:o, s:o}", "publisher", "pushUrl",
	    url.c_str(), "pushType", 1, "provider", "1", "active_intsec", 5, "logup_intsec", 30,
	    "radioHQEnable", 1, "mediaConfig", media, "dynamic_key", random_hex(32).c_str(),
	    "dynamic_key_appid", random_hex(32).c_str(), "star_encode_config",
	    encode_config(1280, 720, 1500000, 25, 1), "star_mix_config",
	    encode_config(1280, 720, 2000000, 25, 1));
	json_t *root = json_pack("{s:i, s:s, s:o}", "ec", 0, "em", "", "data", data);
	char *text = json_dumps(root, JSON_COMPACT);
	out = Reply();
	out.headers.emplace_back("Content-Type", "application/json");
	out.body = text ? text : "";
	free(text);
	json_decref(root);
	return true;
}

} // namespace live_service
