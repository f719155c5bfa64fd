/* CVideoManageFriends: the six-seat co-host layout of link mode 6.  The studio picture
 * goes into the host's RTC master channel as its camera, co-hosts take seats 1 to 6, and
 * the RTC service composes host and seats on a 528x564 canvas with the relay layout text
 * and relays it to the room's RTMP address.  The manager keeps the seat map, sets the
 * live transcoding whenever the seats change, starts and stops the relay, binds each
 * co-host's remote video to the seat window the main window shows, feeds studio frames
 * to the engine's frame queue and sends the end-of-link reports.
 *
 * Every operation works only while the link mode is 6; otherwise it returns at once.
 *
 * The receiver (the main window) gets, invoked by name:
 *   onJoinedChannel(int uid)             queued across threads
 *   onUserOffLine(int index)             queued across threads; index = seat - 1
 *   void *onWindowHandle(int index, unsigned int uid)   blocking across threads, direct
 *                                        on the receiver's own thread; null: no window
 * Window handles are asked for without the seat lock held, and cleanEvent sends its
 * reports without it, so the interface thread and the engine thread never wait for each
 * other.
 *
 * Threads: UpdateSeat on the co-host reports' thread, OnJoinChannel and OnLeaveChannel on
 * the engine's event thread, cleanEvent and StopChannelStream on the interface thread,
 * PushVideoFrame on the core's video thread. */
#pragma once

#include "singleton.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

struct video_data;
namespace agora
{
namespace rtc
{
struct TranscodingUser;
}
} // namespace agora

/* A seat's tile on the 528x564 relay canvas and its region as fractions of the canvas
 * in the relay layout text.  Seats 1 to 6 are [0] to [5]; kHostTile is the host's. */
struct SeatTile {
	int x, y, width, height;
	double fx, fy, fw, fh;
};
extern const SeatTile kSeatTiles[6];
extern const SeatTile kHostTile;

class CVideoManageFriends : public QObject, public Singleton<CVideoManageFriends>
{
	Q_OBJECT
	friend class Singleton<CVideoManageFriends>;

      public:
	static constexpr int kCanvasWidth = 528;
	static constexpr int kCanvasHeight = 564;
	/* The background picture's path on the image host. */
	static constexpr const char *kBackgroundPath =
	    "/live/36/2F/362F8141-65B4-1190-28D5-F9C9613EED0420180123_L.png";

	/* Set by the main window when it starts a master room: the link mode (6 for this
	 * layout), the relay's publish URL (push server + "/" + key) and itself as receiver. */
	void SetLinkMode(int mode, const std::string &publish_url, QObject *receiver);
	int link_mode() const;

	/* A co-host's seat change: flag 1 (left) frees the seat (onUserOffLine when it was
	 * held), any other flag puts uid on it; then UpdateTranscoding.  0. */
	int UpdateSeat(uint32_t uid, int flag, int seat);
	/* The master channel was joined: onJoinedChannel, the transcoding, and the relay to
	 * the publish URL when there is one. */
	void OnJoinChannel(const char *channel, uint32_t uid);
	/* The master channel was left: onUserOffLine 0 to 5, then the seats emptied. */
	void OnLeaveChannel();
	/* Stops the relay to the publish URL. */
	void StopChannelStream();
	/* Co-hosting switched off: for each seated co-host the XOR id, "orderSlaveOut" and
	 * "close" reports (a failed close is logged).  The seats stay as they are. */
	void cleanEvent();
	/* A studio frame (I420 planes of width x height, any line sizes) into the engine's
	 * frame queue, copied row by row.  Nothing without a frame, or when the frame does
	 * not fit the queue's buffers. */
	void PushVideoFrame(int width, int height, const struct video_data *frame);
	/* Sets the engine's live transcoding from the seats (and binds the seat windows). */
	void UpdateTranscoding();
	/* Binds each seated co-host's remote video to its window; 1, or 0 outside mode 6. */
	int BindRemoteWindows();
	/* The relay layout text's "info" member and "conf" entries appended to text, read
	 * under the seat lock; -1 for a null text, else 0. */
	int AppendInfo(std::string *text, uint32_t mid);
	int AppendConf(std::string *text, uint32_t mid);

	/* The transcoding users of the current seats: the seat tiles in seat order, the
	 * host's tile last (with a zero entry in its place for each seat outside 1 to 6). */
	std::vector<agora::rtc::TranscodingUser> TranscodingUsers();
	/* A copy of the seat map. */
	std::map<int32_t, uint32_t> Seats();

      private:
	CVideoManageFriends();
	bool active() const;

	mutable std::mutex seat_lock_;
	std::map<int32_t, uint32_t> seats_;
	/* Written by the main window on the interface thread before the channel starts. */
	mutable std::mutex settings_lock_;
	int link_mode_ = -1;
	std::string publish_url_;
	QPointer<QObject> receiver_;
	/* Only PushVideoFrame's thread uses the frame buffer. */
	std::vector<uint8_t> frame_;
};
