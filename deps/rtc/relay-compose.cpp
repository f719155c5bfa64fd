// The relay's canvas and its extra-info SEI unit.
#include "relay.h"

#include <algorithm>

namespace rtc_standin
{

namespace
{

/* The stand-in's own identifier of its extra-info unit ("tavi-rtc-relay!!" in ASCII). */
const uint8_t kSeiUuid[16] = {'t', 'a', 'v', 'i', '-', 'r', 't', 'c',
			      '-', 'r', 'e', 'l', 'a', 'y', '!', '!'};

struct Yuv {
	uint8_t y, u, v;
};

/* BT.601 limited range from 0xRRGGBB. */
Yuv FromRgb(uint32_t rgb)
{
	const int r = (rgb >> 16) & 0xff, g = (rgb >> 8) & 0xff, b = rgb & 0xff;
	Yuv out;
	// White gives (220 * 255 + 128) >> 8 = 219, plus 16 makes 235; black stays at 16. The chroma
	// weights add up to zero, so greys get 128 in both.
	out.y = (uint8_t)(16 + ((66 * r + 129 * g + 25 * b + 128) >> 8));
	out.u = (uint8_t)(128 + ((-38 * r - 74 * g + 112 * b + 128) >> 8));
	out.v = (uint8_t)(128 + ((112 * r - 94 * g - 18 * b + 128) >> 8));
	return out;
}

// Does no clipping: the rectangle must lie inside the canvas and have even position and size, as
// ComposeCanvas ensures.
void FillRect(Picture &canvas, int x, int y, int w, int h, Yuv c)
{
	const int cw = canvas.width, ch = canvas.height;
	uint8_t *py = canvas.i420.data();
	uint8_t *pu = py + (size_t)cw * ch;
	uint8_t *pv = pu + (size_t)cw * ch / 4;
	for (int row = y; row < y + h; row++)
		std::fill_n(py + (size_t)row * cw + x, w, c.y);
	for (int row = y / 2; row < (y + h) / 2; row++) {
		std::fill_n(pu + (size_t)row * (cw / 2) + x / 2, w / 2, c.u);
		std::fill_n(pv + (size_t)row * (cw / 2) + x / 2, w / 2, c.v);
	}
}

/* Nearest-neighbour scaling of one plane into a rectangle of the canvas's plane. */
void ScalePlane(const uint8_t *src, int sw, int sh, uint8_t *dst, int dstride, int x, int y,
		int w, int h)
{
	for (int row = 0; row < h; row++) {
		// Since row stays below h, the source row stays below sh. Scaling 4 rows to 2 takes rows 0
		// and 2.
		const uint8_t *line = src + (size_t)((int64_t)row * sh / h) * sw;
		uint8_t *out = dst + (size_t)(y + row) * dstride + x;
		for (int col = 0; col < w; col++)
			out[col] = line[(int64_t)col * sw / w];
	}
}

} // namespace

void ComposeCanvas(const Transcoding &t, agora::rtc::uid_t local_uid, const Picture &local,
		   Picture &canvas)
{
	// Even and at least 2, so that the chroma planes are never empty.
	const int cw = std::max(2, t.values.width & ~1), ch = std::max(2, t.values.height & ~1);
	canvas.width = cw;
	canvas.height = ch;
	canvas.i420.assign((size_t)cw * ch * 3 / 2, 0);
	FillRect(canvas, 0, 0, cw, ch, FromRgb(t.values.backgroundColor));

	std::vector<agora::rtc::TranscodingUser> users = t.users;
	// Higher zOrder is painted later and so covers lower ones; the stable sort lets the later list
	// entry win a tie.
	std::stable_sort(users.begin(), users.end(),
			 [](const auto &a, const auto &b) { return a.zOrder < b.zOrder; });
	const bool have_local = local.width > 1 && local.height > 1 &&
				local.i420.size() >= (size_t)local.width * local.height * 3 / 2;
	for (const agora::rtc::TranscodingUser &u : users) {
		const int x = std::clamp(u.x, 0, cw) & ~1, y = std::clamp(u.y, 0, ch) & ~1;
		// Cuts the region at the canvas edge: on a 360 wide canvas, x 300 with width 100 leaves
		// 60.
		const int w = std::min(u.width, cw - x) & ~1, h = std::min(u.height, ch - y) & ~1;
		if (w <= 0 || h <= 0 || u.uid == 0)
			continue;
		// A local user without a usable picture matches neither branch, so the background stays
		// visible in that region.
		if (u.uid == local_uid && have_local) {
			const int lw = local.width, lh = local.height;
			const uint8_t *src = local.i420.data();
			uint8_t *dst = canvas.i420.data();
			ScalePlane(src, lw, lh, dst, cw, x, y, w, h);
			ScalePlane(src + (size_t)lw * lh, lw / 2, lh / 2, dst + (size_t)cw * ch,
				   cw / 2, x / 2, y / 2, w / 2, h / 2);
			ScalePlane(src + (size_t)lw * lh * 5 / 4, lw / 2, lh / 2,
				   dst + (size_t)cw * ch * 5 / 4, cw / 2, x / 2, y / 2, w / 2, h / 2);
		} else if (u.uid != local_uid) {
			FillRect(canvas, x, y, w, h, FromRgb(rtc_test::remote_user_colour(u.uid)));
		}
	}
}

std::vector<uint8_t> ExtraInfoSei(const std::string &text)
{
	std::vector<uint8_t> payload;
	payload.push_back(5); /* user data unregistered */
	size_t size = sizeof(kSeiUuid) + text.size();
	// SEI sizes are written as a run of 0xff bytes plus a remainder below 255. A text of 300 bytes
	// makes 316 with the identifier, written as 0xff, 61.
	for (; size >= 255; size -= 255)
		payload.push_back(0xff);
	payload.push_back((uint8_t)size);
	payload.insert(payload.end(), kSeiUuid, kSeiUuid + sizeof(kSeiUuid));
	payload.insert(payload.end(), text.begin(), text.end());
	payload.push_back(0x80); /* rbsp trailing bits */

	std::vector<uint8_t> nal = {0, 0, 0, 1, 0x06};
	int zeros = 0;
	for (uint8_t byte : payload) {
		// Emulation prevention: two zero bytes followed by a value up to 3 could be read as a
		// start code, so 0 0 1 goes out as 0 0 3 1.
		if (zeros >= 2 && byte <= 3) {
			nal.push_back(3);
			zeros = 0;
		}
		nal.push_back(byte);
		zeros = byte == 0 ? zeros + 1 : 0;
	}
	return nal;
}

} // namespace rtc_standin

const uint8_t *rtc_test::extra_info_sei_uuid()
{
	return rtc_standin::kSeiUuid;
}

uint32_t rtc_test::remote_user_colour(agora::rtc::uid_t uid)
{
	// The product wraps at 32 bits and the shift keeps its upper 24, so a uid has the same colour
	// every time: uid 1 gives 0x9E3779.
	return (uid * 2654435761u) >> 8;
}
