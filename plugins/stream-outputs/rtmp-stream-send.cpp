/* The RTMP output's send thread: takes packets off the queue, sends the codec headers
 * once per connection and every packet as an FLV tag, and ends the connection. */
#include "rtmp-stream.h"
#include "flv-mux.h"

#include "zub-avc.h"
#include "zub-stream-status.h"
#include "rtmp-sockerr.h"
#include "util/base.h"
#include "util/bmem.h"
#include "util/platform.h"

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <vector>

namespace
{

void log_send_buffer(struct rtmp_stream *stream)
{
	int size = 0;
	socklen_t len = sizeof(size);
	if (getsockopt(stream->rtmp.m_sock.sb_socket, SOL_SOCKET, SO_SNDBUF, &size, &len) == 0)
		rtmp_log(LOG_INFO, stream, "Socket send buffer is %d bytes", size);
}

/* Reads one waiting server message, if any, watching for the silent reconnect request.
 * False when reading failed. */
bool read_server_message(struct rtmp_stream *stream)
{
	if (stream->new_socket_loop)
		return true;
	int waiting = 0;
	if (ioctl(stream->rtmp.m_sock.sb_socket, FIONREAD, &waiting) != 0 || waiting <= 0)
		return true;

	RTMPPacket packet = {};
	if (!RTMP_ReadPacket(&stream->rtmp, &packet)) {
		rtmp_log(LOG_ERROR, stream, "RTMP_ReadPacket error: %d", rtmp_sockerr_last());
		return false;
	}
	if (RTMPPacket_IsReady(&packet) && packet.m_nMsgType == 0x20)
		stream->silent_reconnect = true;
	RTMPPacket_FreeBody(&packet);
	return true;
}

void count_sent(struct rtmp_stream *stream, size_t size)
{
	const uint64_t total = stream->total_bytes_sent += size;
	zub_set_output_total_size((uint32_t)total);
}

/* Sends a packet as a tag and releases it (a header's data is freed).  The result of
 * RTMP_Write, or -1 when reading a server message failed. */
int send_packet(struct rtmp_stream *stream, struct encoder_packet *packet, bool is_header,
		size_t idx)
{
	if (!read_server_message(stream)) {
		if (is_header)
			bfree(packet->data);
		else
			zub_encoder_packet_release(packet);
		return -1;
	}

	const int32_t offset = is_header ? 0 : (int32_t)stream->start_dts_offset;
	uint8_t *tag;
	size_t size;
	if (idx > 0)
		flv_build_additional_packet_tag(packet, offset, &tag, &size, is_header, idx);
	else
		flv_build_packet_tag(packet, offset, &tag, &size, is_header);

	const int result = RTMP_Write(&stream->rtmp, (const char *)tag, (int)size, 0);
	bfree(tag);
	if (is_header)
		bfree(packet->data);
	else
		zub_encoder_packet_release(packet);

	count_sent(stream, size);
	return result;
}

/* Sends the header of audio track idx; *more is false when the track has no encoder. */
bool send_audio_header(struct rtmp_stream *stream, size_t idx, bool *more)
{
	zub_encoder_t *aenc = zub_output_get_audio_encoder(stream->output, idx);
	if (!aenc) {
		*more = false;
		return true;
	}
	uint8_t *extra = nullptr;
	size_t extra_size = 0;
	zub_encoder_get_extra_data(aenc, &extra, &extra_size);

	struct encoder_packet header = {};
	header.type = ZUB_ENCODER_AUDIO;
	header.tb_num = 1;
	header.tb_den = 1;
	header.data = extra_size ? (uint8_t *)bmemdup(extra, extra_size) : nullptr;
	header.size = extra_size;
	return send_packet(stream, &header, true, idx) >= 0;
}

bool send_video_header(struct rtmp_stream *stream)
{
	zub_encoder_t *venc = zub_output_get_video_encoder(stream->output);
	uint8_t *extra = nullptr;
	size_t extra_size = 0;
	if (venc)
		zub_encoder_get_extra_data(venc, &extra, &extra_size);

	struct encoder_packet header = {};
	header.type = ZUB_ENCODER_VIDEO;
	header.tb_num = 1;
	header.tb_den = 1;
	header.keyframe = true;
	if (extra_size)
		header.size = zub_parse_avc_header(&header.data, extra, extra_size);
	return send_packet(stream, &header, true, 0) >= 0;
}

bool send_headers(struct rtmp_stream *stream)
{
	bool more = true;
	if (!send_audio_header(stream, 0, &more) || !send_video_header(stream))
		return false;
	for (size_t i = 1; more; i++) {
		if (!send_audio_header(stream, i, &more))
			return false;
	}
	return true;
}

/* Puts a packet back at the head of the queue.  Under packets_mutex. */
void push_front(struct rtmp_stream *stream, const struct encoder_packet *packet)
{
	std::vector<struct encoder_packet> rest(stream->packets.size /
						sizeof(struct encoder_packet));
	for (struct encoder_packet &p : rest)
		circular_buffer_pop_front(&stream->packets, &p, sizeof(p));
	circular_buffer_push_back(&stream->packets, packet, sizeof(*packet));
	for (const struct encoder_packet &p : rest)
		circular_buffer_push_back(&stream->packets, &p, sizeof(p));
}

void restore_bitrate(struct rtmp_stream *stream)
{
	if (!stream->dbr_enabled)
		return;
	/* The packet thread may still lower or raise the bitrate: both do so under
	 * packets_mutex, the lowering under dbr_mutex as well. */
	pthread_mutex_lock(&stream->packets_mutex);
	pthread_mutex_lock(&stream->dbr_mutex);
	const bool changed = stream->dbr_cur_bitrate != stream->dbr_orig_bitrate;
	stream->dbr_cur_bitrate = stream->dbr_orig_bitrate;
	pthread_mutex_unlock(&stream->dbr_mutex);
	if (changed)
		rtmp_stream_dbr_set_bitrate(stream);
	pthread_mutex_unlock(&stream->packets_mutex);
}

} // namespace

void *rtmp_stream_send_thread(void *data)
{
	struct rtmp_stream *stream = static_cast<struct rtmp_stream *>(data);
	os_set_thread_name("rtmp-stream: send_thread");
	log_send_buffer(stream);

	while (os_sem_wait(stream->send_sem) == 0) {
		if (rtmp_stream_stopping(stream) && stream->stop_ts == 0)
			break;

		struct encoder_packet packet;
		pthread_mutex_lock(&stream->packets_mutex);
		if (!stream->packets.size) {
			pthread_mutex_unlock(&stream->packets_mutex);
			continue;
		}
		circular_buffer_pop_front(&stream->packets, &packet, sizeof(packet));
		pthread_mutex_unlock(&stream->packets_mutex);

		if (rtmp_stream_stopping(stream)) {
			if (stream->clock_ns() >= stream->shutdown_timeout_ts) {
				rtmp_log(LOG_INFO, stream,
					 "Stream shutdown timeout reached (%d second(s))",
					 stream->max_shutdown_time_sec);
				zub_encoder_packet_release(&packet);
				break;
			}
			/* System clock against system clock: the interleaver rebased
			 * clock_dts_us to the stream's start, not the wall time. */
			if (packet.wall_dts_us >= stream->stop_ts) {
				zub_encoder_packet_release(&packet);
				break;
			}
		}

		if (!stream->sent_headers) {
			stream->sent_headers = true;
			if (!send_headers(stream)) {
				stream->disconnected = true;
				zub_encoder_packet_release(&packet);
				break;
			}
		}

		if (stream->silent_reconnect && packet.type == ZUB_ENCODER_VIDEO &&
		    packet.keyframe) {
			pthread_mutex_lock(&stream->packets_mutex);
			push_front(stream, &packet);
			pthread_mutex_unlock(&stream->packets_mutex);
			os_sem_post(stream->send_sem);
			break;
		}

		struct dbr_frame frame = {};
		if (stream->dbr_enabled) {
			frame.send_beg = stream->clock_ns();
			frame.size = packet.size;
		}
		if (send_packet(stream, &packet, false, packet.track_no) < 0) {
			stream->disconnected = true;
			break;
		}
		if (stream->dbr_enabled) {
			frame.send_end = stream->clock_ns();
			pthread_mutex_lock(&stream->dbr_mutex);
			rtmp_stream_dbr_add_frame(stream, &frame);
			pthread_mutex_unlock(&stream->dbr_mutex);
		}
	}

	/* Only this thread hands its stream over: a request that came on its connection,
	 * and no stop under way.  The decision holds until the hand-over's connect thread
	 * has started, so a stop cannot slip in between and miss it. */
	std::unique_lock<std::mutex> handover(stream->handover_mutex);
	const bool stopping = rtmp_stream_stopping(stream);
	const bool handing_over = stream->silent_reconnect && !stopping;
	if (!handing_over) {
		stream->silent_reconnect = false;
		handover.unlock();
	} else if (stream->handover_hook) {
		stream->handover_hook(stream);
	}

	if (stream->disconnected) {
		char *url = rtmp_stream_redacted_url(stream);
		rtmp_log(LOG_INFO, stream, "Disconnected from %s", url);
		bfree(url);
	} else if (stream->encode_error) {
		rtmp_log(LOG_INFO, stream, "Encoder error, disconnecting");
	} else if (handing_over) {
		rtmp_log(LOG_INFO, stream, "Silent reconnect signal received from server");
	} else {
		rtmp_log(LOG_INFO, stream, "User stopped the stream");
	}
	log_send_buffer(stream);

	if (stream->new_socket_loop && stream->socket_thread_active) {
		rtmp_stream_end_socket_thread(stream);
		stream->rtmp.m_bSendHook = false;
	}

	rtmp_stream_set_output_error(stream);
	RTMP_Disconnect(&stream->rtmp);
	restore_bitrate(stream);

	if (!stopping) {
		if (!handing_over)
			zub_output_signal_stop(stream->output, ZUB_OUTPUT_DISCONNECTED);
	} else if (stream->encode_error) {
		zub_output_signal_stop(stream->output, ZUB_OUTPUT_ENCODE_ERROR);
	} else {
		zub_output_end_data_capture(stream->output);
	}

	if (!handing_over) {
		rtmp_stream_free_packets(stream);
		os_event_reset(stream->stop_event);
		stream->give_up_ns = 0;
		stream->active = false;
	}
	stream->sent_headers = false;
	restore_bitrate(stream);

	if (handing_over) {
		if (stream->connect_thread_joinable) {
			pthread_join(stream->connect_thread, nullptr);
			stream->connect_thread_joinable = false;
		}
		rtmp_stream_start_connect_thread(stream, true);
	}
	return nullptr;
}
