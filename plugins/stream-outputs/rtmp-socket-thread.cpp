/* The RTMP output's socket loop: the context's send hook fills the write buffer and the
 * socket thread moves it to the non-blocking socket, reading and discarding what the
 * server sends and noticing a closed connection at once.
 *
 * The thread waits with poll on the socket and on an eventfd that stands for "data was
 * added" and "exit".  On a fatal condition it only shuts the socket down and marks it
 * closed; the send thread closes it, once, in its disconnect after joining this thread.
 * There is no system notice of an ideal send backlog here, so the socket's send buffer
 * keeps the size the kernel tunes for it. */
#include "rtmp-stream.h"

#include "rtmp-sockerr.h"
#include "util/base.h"
#include "util/platform.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

void wake_socket_thread(struct rtmp_stream *stream)
{
	const uint64_t one = 1;
	ssize_t written = write(stream->data_event_fd, &one, sizeof(one));
	(void)written;
}

void drain_wake(struct rtmp_stream *stream)
{
	uint64_t count;
	ssize_t got = read(stream->data_event_fd, &count, sizeof(count));
	(void)got;
}

/* Shuts the socket down after a fatal condition; the bytes still buffered are lost and a
 * send hook waiting for room wakes to find the socket closed. */
void shut_socket(struct rtmp_stream *stream)
{
	shutdown(stream->rtmp.m_sock.sb_socket, SHUT_RDWR);
	stream->socket_closed = true;
	pthread_mutex_lock(&stream->write_buffer_mutex);
	stream->write_buffer_used = 0;
	pthread_mutex_unlock(&stream->write_buffer_mutex);
	os_event_signal(stream->write_buffer_event);
}

uint64_t now_ms(struct rtmp_stream *stream)
{
	return stream->clock_ns() / 1000000;
}

/* Handles what poll reported on the socket; true when the thread must end. */
bool handle_socket_events(struct rtmp_stream *stream, short revents, bool *can_write,
			  uint64_t last_send_ms)
{
	const int fd = stream->rtmp.m_sock.sb_socket;
	if (revents & POLLOUT)
		*can_write = true;

	if (revents & (POLLHUP | POLLERR)) {
		int error = 0;
		socklen_t len = sizeof(error);
		getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len);
		error = error ? rtmp_sockerr_from_errno(error) : 0;
		const int used = (int)stream->write_buffer_used;
		const int capacity = (int)stream->write_buffer_capacity;
		if (last_send_ms)
			blog(LOG_ERROR,
			     "socket_thread_windows: Received FD_CLOSE, %u ms since last send "
			     "(buffer: %d / %d)",
			     (unsigned)(now_ms(stream) - last_send_ms), used, capacity);
		if (rtmp_stream_stopping(stream))
			blog(LOG_ERROR,
			     "socket_thread_windows: Aborting due to FD_CLOSE during shutdown, %d "
			     "bytes lost, error %d",
			     used, error);
		else
			blog(LOG_ERROR, "socket_thread_windows: Aborting due to FD_CLOSE, error %d",
			     error);
		shut_socket(stream);
		return true;
	}

	if (revents & POLLIN) {
		char discard[16384];
		for (;;) {
			const ssize_t got = recv(fd, discard, sizeof(discard), MSG_DONTWAIT);
			if (got > 0)
				continue;
			const int error = got < 0 ? rtmp_sockerr_from_errno(errno) : 0;
			if (got < 0 && error == RTMP_WSAEWOULDBLOCK)
				return false;
			blog(LOG_ERROR,
			     "socket_thread_windows: Socket error, recv() returned %d, "
			     "GetLastError() "
			     "%d",
			     (int)got, error);
			stream->rtmp.m_nLastError = error;
			shut_socket(stream);
			return true;
		}
	}
	return false;
}

/* Sends what the buffer holds while the socket takes it; true when the thread must end. */
bool write_buffered(struct rtmp_stream *stream, bool *can_write, uint64_t *last_send_ms,
		    size_t slice)
{
	for (;;) {
		pthread_mutex_lock(&stream->write_buffer_mutex);
		const size_t used = stream->write_buffer_used;
		if (!used) {
			pthread_mutex_unlock(&stream->write_buffer_mutex);
			return false;
		}
		const size_t amount = stream->low_latency_mode && slice < used ? slice : used;
		const int sent = RTMPSockBuf_Write(&stream->rtmp.m_sock,
						   (const char *)stream->write_buffer, (int)amount);
		const int error = sent < 0 ? rtmp_sockerr_from_errno(errno) : 0;

		if (sent > 0) {
			memmove(stream->write_buffer, stream->write_buffer + sent,
				used - (size_t)sent);
			stream->write_buffer_used = used - (size_t)sent;
			*last_send_ms = now_ms(stream);
			os_event_signal(stream->write_buffer_event);
		} else if (sent < 0 && error == RTMP_WSAEWOULDBLOCK) {
			*can_write = false;
			pthread_mutex_unlock(&stream->write_buffer_mutex);
			return false;
		} else {
			blog(LOG_ERROR,
			     "socket_thread_windows: Socket error, send() returned %d, "
			     "GetLastError() "
			     "%d",
			     sent, error);
			pthread_mutex_unlock(&stream->write_buffer_mutex);
			stream->rtmp.m_nLastError = error;
			shut_socket(stream);
			return true;
		}
		const size_t remaining = stream->write_buffer_used;
		pthread_mutex_unlock(&stream->write_buffer_mutex);

		if (stream->low_latency_mode)
			os_sleep_ms(50);
		if (remaining <= 1000)
			return false;
	}
}

} // namespace

int rtmp_stream_queue_socket_data(RTMPSockBuf *, const char *data, int len, void *param)
{
	struct rtmp_stream *stream = static_cast<struct rtmp_stream *>(param);

	while (RTMP_IsOpen(&stream->rtmp) && !stream->socket_closed) {
		pthread_mutex_lock(&stream->write_buffer_mutex);
		if (stream->write_buffer_used + (size_t)len <= stream->write_buffer_capacity) {
			memcpy(stream->write_buffer + stream->write_buffer_used, data, (size_t)len);
			stream->write_buffer_used += (size_t)len;
			pthread_mutex_unlock(&stream->write_buffer_mutex);
			wake_socket_thread(stream);
			return len;
		}
		pthread_mutex_unlock(&stream->write_buffer_mutex);
		const int waited =
		    os_event_timedwait(stream->write_buffer_event, RTMP_STREAM_SEND_WAIT_MS);
		if (waited == OS_EVENT_TIMEDOUT) {
			/* The socket thread cannot empty the buffer: a stop ends the wait. */
			if (rtmp_stream_give_up_due(stream)) {
				blog(LOG_WARNING, "send_thread: the server takes no data while the "
						  "stream stops: closing the connection");
				shut_socket(stream);
				return 0;
			}
		} else if (waited != 0) {
			return 0;
		}
	}
	return 0;
}

void *socket_thread_windows(void *data)
{
	struct rtmp_stream *stream = static_cast<struct rtmp_stream *>(data);
	os_set_thread_name("rtmp-stream: socket_thread");
	blog(LOG_DEBUG, "socket_thread: thread priority left at the default");

	const size_t slice = stream->low_latency_mode ? stream->write_buffer_capacity / 18
						      : stream->write_buffer_capacity;
	bool can_write = false;
	uint64_t last_send_ms = 0;

	for (;;) {
		if (stream->socket_exit) {
			pthread_mutex_lock(&stream->write_buffer_mutex);
			const bool empty = stream->write_buffer_used == 0;
			pthread_mutex_unlock(&stream->write_buffer_mutex);
			if (empty)
				break;
		}

		/* What is still buffered when a stop's give-up time has come is lost: the
		 * server did not take it in time. */
		if (rtmp_stream_give_up_due(stream)) {
			pthread_mutex_lock(&stream->write_buffer_mutex);
			const int used = (int)stream->write_buffer_used;
			pthread_mutex_unlock(&stream->write_buffer_mutex);
			blog(LOG_ERROR,
			     "socket_thread: Aborting due to the shutdown time-out, %d bytes lost",
			     used);
			shut_socket(stream);
			return nullptr;
		}

		struct pollfd fds[2] = {};
		fds[0].fd = stream->rtmp.m_sock.sb_socket;
		fds[0].events = (short)(POLLIN | (can_write ? 0 : POLLOUT));
		fds[1].fd = stream->data_event_fd;
		fds[1].events = POLLIN;
		if (poll(fds, 2, RTMP_STREAM_SEND_WAIT_MS) < 0) {
			if (errno == EINTR)
				continue;
			blog(LOG_ERROR, "socket_thread_windows: Aborting due to "
					"WaitForMultipleObjects failure");
			shut_socket(stream);
			return nullptr;
		}
		if (fds[1].revents & POLLIN)
			drain_wake(stream);
		if (fds[0].revents &&
		    handle_socket_events(stream, fds[0].revents, &can_write, last_send_ms))
			return nullptr;
		if (can_write && write_buffered(stream, &can_write, &last_send_ms, slice))
			return nullptr;
	}

	stream->socket_exit = false;
	blog(LOG_INFO, "socket_thread_windows: Normal exit");
	return nullptr;
}

void rtmp_stream_end_socket_thread(struct rtmp_stream *stream)
{
	stream->socket_exit = true;
	wake_socket_thread(stream);
	pthread_join(stream->socket_thread, nullptr);
	stream->socket_thread_active = false;
}
