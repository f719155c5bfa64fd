/* The media record written into an "ffmpeg_source", read back, advanced along its play
 * list, and the still picture of a media file. */
#include "media-source-param.h"
#include "names-and-lists.h"
#include "param-settings.h"

#include "zub-source-audio.h"
#include "callback/calldata.h"
#include "callback/proc.h"

static constexpr char kMediaType[] = "ffmpeg_source";

/* The path of the play-list item at index into file; false when there is no such item. */
static bool play_list_item(const MediaSourceParam &param, std::string &file)
{
	if (param.index < 0 || size_t(param.index) >= param.files.size())
		return false;
	DataPtr item(zub_data_array_item(param.files.get(), size_t(param.index)));
	const char *value = zub_data_get_string(item.get(), "value");
	file = value ? value : "";
	return true;
}

/* Writes "local_file" when the play list has an item at index. */
static void write_local_file(zub_data_t *s, const MediaSourceParam &param)
{
	std::string file;
	if (play_list_item(param, file))
		zub_data_set_string(s, "local_file", file.c_str());
}

static void write_play_list(zub_data_t *s, const MediaSourceParam &param)
{
	zub_data_set_array(s, "files", param.files.get());
	zub_data_set_int(s, "index", param.index);
}

zub_source_t *MediaSourceParam::CreateSource()
{
	zub_source_t *source = CreateRecordSource(kMediaType, name);
	if (!source)
		return nullptr;

	DataPtr settings(zub_data_create());
	zub_data_t *s = settings.get();
	zub_data_set_bool(s, "is_local_file", is_local_file);
	write_play_list(s, *this);
	if (is_local_file) {
		write_local_file(s, *this);
	} else {
		zub_data_set_string(s, "input", input.c_str());
		zub_data_set_bool(s, "edit", edit);
		zub_data_set_bool(s, "tavi", tavi);
		zub_data_set_bool(s, "start", start_time != 0);
	}
	zub_data_set_bool(s, "looping", looping);
	zub_data_set_bool(s, "hw_decode", hw_decode);
	zub_source_update(source, s);
	return source;
}

/* The scheme of an address ("rtmp" of "rtmp://host/app"), possibly empty; false when the
 * address has no "://". */
static bool address_scheme(const std::string &address, std::string &scheme)
{
	const size_t at = address.find("://");
	if (address.size() < 3 || at == std::string::npos)
		return false;
	scheme = address.substr(0, at);
	return true;
}

bool UpdateMediaSource(zub_source_t *source, const MediaSourceParam &param)
{
	if (!source)
		return false;
	DataPtr settings(zub_data_create());
	zub_data_t *s = settings.get();
	zub_data_set_bool(s, "is_local_file", param.is_local_file);
	zub_data_set_bool(s, "replay_with_zub", param.replay_with_zub);
	write_play_list(s, param);
	zub_data_set_bool(s, "looping", param.looping);
	if (param.is_local_file) {
		write_local_file(s, param);
	} else {
		zub_data_set_string(s, "input", param.input.c_str());
		/* The demuxer follows the address being written, not the one read before the
		 * edit: a stale "rtsp" would keep an https address from playing. */
		std::string scheme;
		if (address_scheme(param.input, scheme))
			zub_data_set_string(s, "input_format", scheme.c_str());
	}
	zub_data_set_bool(s, "restart_on_activate", param.restart_on_activate);
	zub_data_set_bool(s, "hw_decode", param.hw_decode);
	zub_data_set_bool(s, "clear_on_media_end", param.clear_on_media_end);
	zub_data_set_int(s, "buffering_mb", param.buffering_mb);
	zub_source_update(source, s);

	zub_source_set_monitoring_type(source, param.monitor_and_output
						   ? ZUB_MONITORING_TYPE_MONITOR_AND_OUTPUT
						   : ZUB_MONITORING_TYPE_NONE);
	zub_source_set_volume(source, param.volume);
	return true;
}

/* A media source written without a play list (a scene collection made elsewhere) plays
 * its one "local_file": that file is its list, so an editor shows what plays. */
static void ReadSingleLocalFile(zub_data_t *s, MediaSourceParam &param)
{
	const char *file = zub_data_get_string(s, "local_file");
	if (!file || !*file)
		return;
	DataArrayRef list = DataArrayRef::Adopt(zub_data_array_create());
	DataPtr item(zub_data_create());
	zub_data_set_string(item.get(), "value", file);
	zub_data_array_push_back(list.get(), item.get());
	param.files = list;
	param.index = 0;
}

bool ReadMediaSourceParam(zub_source_t *source, MediaSourceParam &param)
{
	if (!source)
		return true;
	DataPtr settings = SourceSettings(source);
	zub_data_t *s = settings.get();
	param.is_local_file = zub_data_get_bool(s, "is_local_file");
	param.replay_with_zub = zub_data_get_bool(s, "replay_with_zub");
	if (param.is_local_file)
		param.looping = zub_data_get_bool(s, "looping");
	else
		param.url = zub_data_get_string(s, "input");
	param.files = DataArrayRef::Adopt(zub_data_get_array(s, "files"));
	param.index = int32_t(zub_data_get_int(s, "index"));
	if (param.is_local_file && param.files.size() == 0)
		ReadSingleLocalFile(s, param);
	param.restart_on_activate = zub_data_get_bool(s, "restart_on_activate");
	param.hw_decode = zub_data_get_bool(s, "hw_decode");
	param.clear_on_media_end = zub_data_get_bool(s, "clear_on_media_end");
	param.buffering_mb = int32_t(zub_data_get_int(s, "buffering_mb"));
	param.volume = zub_source_get_volume(source);
	param.monitor_and_output =
	    zub_source_get_monitoring_type(source) == ZUB_MONITORING_TYPE_MONITOR_AND_OUTPUT;
	return true;
}

int32_t NextPlayListIndex(const MediaSourceParam &param)
{
	const int64_t next = int64_t(param.index) + 1;
	return next < int64_t(param.files.size()) && next > 0 ? int32_t(next) : 0;
}

bool GetMediaPicture(const std::string &input, const std::string &output, int64_t start_ms,
		     int64_t &duration_ms)
{
	SourcePtr source(zub_source_create_private(
	    kMediaType, GetUniqueSourceName(kMediaType).c_str(), nullptr));
	if (!source)
		return false;

	calldata_t cd;
	calldata_init(&cd);
	calldata_set_string(&cd, "inputfile", input.c_str());
	calldata_set_string(&cd, "outputfile", output.c_str());
	calldata_set_int(&cd, "startTimeMS", start_ms);
	calldata_set_bool(&cd, "ret", false);
	calldata_set_int(&cd, "width", 0);
	calldata_set_int(&cd, "height", 0);
	calldata_set_int(&cd, "duration", 0);
	proc_handler_call(zub_source_get_proc_handler(source.get()), "get_picture", &cd);
	const bool ok = calldata_bool(&cd, "ret");
	duration_ms = calldata_int(&cd, "duration");
	calldata_free(&cd);
	return ok;
}
