/* The FTL output's send thread: headers before keyframes, packets split into NAL units
 * for the kit, and the end of a connection. */
#include "ftl-stream.h"
#include "packet-queue.h"

#include "zub-avc.h"
#include "util/base.h"
#include "util/bmem.h"
#include "util/platform.h"

namespace
{

// Reads a big-endian number of up to four bytes: 00 00 01 2C gives 300. The caller checks that the
// bytes are there.
uint32_t read_be(const uint8_t *p, int bytes)
{
	uint32_t v = 0;
	for (int i = 0; i < bytes; i++)
		v = v << 8 | p[i];
	return v;
}

/* Units that carry nothing a decoder needs to reference: SEI, access unit delimiters and
 * filler, when not marked as referenced. */
bool skipped_unit(const uint8_t *unit)
{
	// The low five bits are the unit type and the two above them the reference mark: 0x06 is an
	// unreferenced SEI and is skipped, 0x67 is a referenced parameter set and is kept.
	const int type = unit[0] & 0x1f;
	const int ref_idc = (unit[0] >> 5) & 0x3;
	return ref_idc == 0 && (type == 6 || type == 9 || type == 12);
}

/* Adds a unit to the table; false when the table is full. */
bool add_unit(struct ftl_stream *stream, const uint8_t *unit, int32_t len)
{
	if (stream->nal_count >= FTL_MAX_NALUS) {
		ftl_log(LOG_WARNING, stream, "ERROR: cannot continue, nalu buffers are full");
		return false;
	}
	// The length is tested first because an empty unit has no header byte to read. A skipped unit
	// still returns true so that the caller goes on to the next one.
	if (len > 0 && skipped_unit(unit))
		return true;
	struct ftl_nalu &n = stream->nalus[stream->nal_count++];
	// Only the pointer is stored, so the packet or header buffer must stay alive until send_units
	// has run.
	n.data = unit;
	n.len = len;
	n.end_of_frame = 0;
	return true;
}

void send_units(struct ftl_stream *stream, enum ftlkit_media type, int64_t dts_usec)
{
	for (int i = 0; i < stream->nal_count; i++) {
		const struct ftl_nalu &n = stream->nalus[i];
		stream->total_bytes_sent += (uint64_t)ftlkit_send_media(
		    &stream->ftl_handle, type, dts_usec, n.data, n.len, n.end_of_frame);
	}
}

/* The sequence and picture parameter sets from the video encoder's extra data. */
void send_headers(struct ftl_stream *stream, int64_t dts_usec)
{
	zub_encoder_t *video = zub_output_get_video_encoder(stream->output);
	uint8_t *extra = nullptr;
	size_t extra_size = 0;
	if (!video || !zub_encoder_get_extra_data(video, &extra, &extra_size))
		return;
	uint8_t *header = nullptr;
	const size_t size = zub_parse_avc_header(&header, extra, extra_size);
	if (!size)
		return;
	// Header units get no end-of-frame mark: the keyframe that follows with the same timestamp
	// completes the frame.
	ftl_stream_split_nalus(stream, header, size, true);
	send_units(stream, FTLKIT_VIDEO, dts_usec);
	bfree(header);
}

void send_packet(struct ftl_stream *stream, struct encoder_packet *packet)
{
	if (packet->type == ZUB_ENCODER_VIDEO) {
		ftl_stream_split_nalus(stream, packet->data, packet->size, false);
		send_units(stream, FTLKIT_VIDEO, packet_dts_usec(packet));
	} else if (packet->type == ZUB_ENCODER_AUDIO) {
		stream->total_bytes_sent += (uint64_t)ftlkit_send_media(
		    &stream->ftl_handle, FTLKIT_AUDIO, packet_dts_usec(packet), packet->data,
		    (int32_t)packet->size, 0);
	} else {
		ftl_log(LOG_WARNING, stream, "Got packet type %d", (int)packet->type);
	}
	// Releases the packet whatever its type, and only after sending, as the unit table points into
	// its data.
	zub_encoder_packet_release(packet);
}

} // namespace

// Refills the unit table from the start, so the units of one call must be sent before the next.
// Broken data or a full table ends the split early, and the units found so far stay in the table.
void ftl_stream_split_nalus(struct ftl_stream *stream, const uint8_t *data, size_t size,
			    bool header)
{
	stream->nal_count = 0;
	if (header) {
		/* Decoder configuration record: six bytes, then each parameter set as a 16-bit
		 * length and its bytes, a one-byte count before every set after the first. */
		size_t pos = 6;
		while (pos + 2 <= size) {
			const uint32_t len = read_be(data + pos, 2);
			pos += 2;
			if (len > size - pos) {
				ftl_log(LOG_WARNING, stream,
					"ERROR: got len of %d but packet only has %d left",
					(int)len, (int)(size - pos));
				return;
			}
			if (!add_unit(stream, data + pos, (int32_t)len))
				return;
			// The extra byte steps over the count before the next set: a first set of 10 bytes has
			// its length at 6 and its data at 8 to 17, so the next length is read at 19.
			pos += len + 1;
		}
		return;
	}

	size_t pos = 0;
	while (pos + 4 <= size) {
		const uint32_t len = read_be(data + pos, 4);
		pos += 4;
		if (len > size - pos) {
			/* Reading on would run past the packet's end. */
			ftl_log(LOG_WARNING, stream,
				"ERROR: got len of %d but packet only has %d left", (int)len,
				(int)(size - pos));
			break;
		}
		if (!add_unit(stream, data + pos, (int32_t)len))
			break;
		pos += len;
	}
	// The mark goes on the last unit kept, which may not be the packet's last one if that was
	// skipped.
	if (stream->nal_count > 0)
		stream->nalus[stream->nal_count - 1].end_of_frame = 1;
}

// Takes one packet per wake-up until the link drops, a stop is due or the semaphore fails, then
// reports the end and disconnects the kit.
void *ftl_stream_send_thread(void *data)
{
	struct ftl_stream *stream = static_cast<struct ftl_stream *>(data);
	os_set_thread_name("ftl-stream: send_thread");

	while (os_sem_wait(stream->send_sem) == 0) {
		if (stream->disconnected)
			break;
		// A stop time of 0 means stop at once, so packets still queued are not sent but freed
		// below.
		if (ftl_stream_stopping(stream) && stream->stop_ts == 0)
			break;

		struct encoder_packet packet;
		pthread_mutex_lock(&stream->packets_mutex);
		// A wake-up does not promise a packet, since the status thread posts the semaphore too.
		if (!stream->packets.size) {
			pthread_mutex_unlock(&stream->packets_mutex);
			continue;
		}
		circular_buffer_pop_front(&stream->packets, &packet, sizeof(packet));
		// The mutex covers only the pop, so a slow send does not hold up whoever queues packets.
		// The popped packet now belongs to this thread, which must release it on every path.
		pthread_mutex_unlock(&stream->packets_mutex);

		if (ftl_stream_stopping(stream)) {
			const bool timed_out = os_gettime_ns() >= stream->shutdown_timeout_ts;
			if (timed_out)
				ftl_log(LOG_INFO, stream,
					"Stream shutdown timeout reached (%d second(s))",
					stream->max_shutdown_time_sec);
			// With a stop time set, earlier packets are still sent. The first one at or past it,
			// or any packet after the shutdown timeout, is dropped and ends the loop.
			if (timed_out || (uint64_t)packet.wall_dts_us >= stream->stop_ts) {
				zub_encoder_packet_release(&packet);
				break;
			}
		}

		if (packet.type == ZUB_ENCODER_VIDEO && packet.keyframe) {
			stream->sent_headers = true;
			send_headers(stream, packet_dts_usec(&packet));
		}
		send_packet(stream, &packet);
	}

	if (stream->encode_error)
		ftl_log(LOG_INFO, stream, "Encoder error, disconnecting");
	else
		ftl_log(LOG_INFO, stream, "User stopped the stream");

	// An end that nobody asked for is signalled as a disconnect, an encoder failure under its own
	// code, and a normal stop just ends the capture.
	if (!ftl_stream_stopping(stream))
		zub_output_signal_stop(stream->output, ZUB_OUTPUT_DISCONNECTED);
	else if (stream->encode_error)
		zub_output_signal_stop(stream->output, ZUB_OUTPUT_ENCODE_ERROR);
	else
		zub_output_end_data_capture(stream->output);

	ftl_log(LOG_INFO, stream, "ingest disconnect");
	const int status = ftlkit_disconnect(&stream->ftl_handle);
	if (status != FTLKIT_OK)
		ftl_log(LOG_WARNING, stream, "Failed to disconnect from ingest %d", status);

	// Frees what the loop left behind; anything queued later is freed by the next init_connect.
	ftl_stream_free_packets(stream);
	os_event_reset(stream->stop_event);
	stream->active = false;
	stream->sent_headers = false;
	return nullptr;
}
