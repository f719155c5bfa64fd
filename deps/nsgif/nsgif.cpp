/* GIF animation decoder: our own layer over giflib (not the libnsgif library).
 *
 * Initialisation walks the records once with giflib's low-level reader, skipping pixel
 * data unread, and remembers where each frame's image descriptor starts.  A frame is
 * decoded later by handing giflib a stream made of the file's preamble (header, screen
 * descriptor, global palette) followed by the bytes from that frame on, so only the
 * file's bytes are kept in memory, never every frame's raster. */
#include "nsgif.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

/* Reads the concatenation of two byte ranges; the second may be empty. */
struct Reader {
	const unsigned char *head;
	size_t head_size;
	const unsigned char *tail;
	size_t tail_size;
	size_t pos;
};

// giflib calls this for its input. Near the end it hands over only what is left and returns that
// smaller count, which giflib takes as a read error; this is how cut-off data shows up in the
// functions below.
int read_bytes(GifFileType *file, GifByteType *out, int len)
{
	Reader *r = static_cast<Reader *>(file->UserData);
	if (len <= 0)
		return 0;
	size_t total = r->head_size + r->tail_size;
	// pos never passes total, because each call adds at most what remains, so this subtraction
	// can't wrap.
	size_t want = std::min(static_cast<size_t>(len), total - r->pos);
	size_t done = 0;
	while (done < want) {
		size_t p = r->pos + done;
		// A request may straddle the two ranges. With head_size 781, pos 780 and len 5, the first
		// pass copies one byte from head and the second copies four from the start of tail.
		if (p < r->head_size) {
			size_t n = std::min(want - done, r->head_size - p);
			memcpy(out + done, r->head + p, n);
			done += n;
		} else {
			size_t q = p - r->head_size;
			memcpy(out + done, r->tail + q, want - done);
			done = want;
		}
	}
	r->pos += want;
	return static_cast<int>(want);
}

// Closing frees giflib's record together with its palettes, so anything needed from file has to be
// read before this call. The Reader and the file's bytes stay with their owners.
void close_gif(GifFileType *file)
{
	int err = 0;
	if (file)
		DGifCloseFile(file, &err);
}

/* Reads the remaining sub-blocks of an extension so the next record can be read. */
bool skip_extension_blocks(GifFileType *file, GifByteType *block)
{
	// giflib sets block to null when it reads the zero-length block that ends the chain. A block
	// that is already null means the chain has been consumed.
	while (block) {
		if (DGifGetExtensionNext(file, &block) == GIF_ERROR)
			return false;
	}
	return true;
}

bool is_loop_extension(const GifByteType *block)
{
	// block[0] is the sub-block's length, so testing it first keeps memcmp within the eleven
	// identifier bytes.
	return block && block[0] == 11 &&
	       (memcmp(block + 1, "NETSCAPE2.0", 11) == 0 ||
		memcmp(block + 1, "ANIMEXTS1.0", 11) == 0);
}

// Values of the latest graphic control extension, held until the image they apply to arrives.
// nsgif_initialise() copies them into that frame and then resets them, so that they don't leak
// into later frames.
struct PendingControl {
	uint32_t delay = 0;
	uint8_t disposal = 0;
	bool transparency = false;
	uint8_t index = 0;
};

/* Handles one extension record; false when the data ended inside it. */
bool read_extension(GifFileType *file, PendingControl &control, int &loop_count)
{
	int code = 0;
	GifByteType *block = nullptr;
	if (DGifGetExtension(file, &code, &block) == GIF_ERROR)
		return false;
	if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
		// Bit 0 is the transparency flag and bits 2 to 4 are the disposal method: a packed byte of
		// 0x09 gives transparency on and disposal 2.
		control.transparency = (block[1] & 0x01) != 0;
		control.disposal = static_cast<uint8_t>((block[1] >> 2) & 0x07);
		// The delay is stored low byte first, so the bytes 0x2C 0x01 give 300 hundredths of a
		// second.
		control.delay = static_cast<uint32_t>(block[2]) | (static_cast<uint32_t>(block[3]) << 8);
		control.index = block[4];
	} else if (code == APPLICATION_EXT_FUNC_CODE && is_loop_extension(block)) {
		// The identifier block is followed by the block with the count: length 3, id 1, then the
		// count low byte first. The bytes 3, 1, 5, 0 give a loop count of 5; a block of another
		// shape leaves the count as it was.
		if (DGifGetExtensionNext(file, &block) == GIF_ERROR)
			return false;
		if (block && block[0] >= 3 && block[1] == 1)
			loop_count = static_cast<int>(block[2]) | (static_cast<int>(block[3]) << 8);
	}
	return skip_extension_blocks(file, block);
}

/* Reads an image descriptor and skips its compressed data; false when it is incomplete. */
bool read_frame(GifFileType *file, nsgif_frame &frame)
{
	if (DGifGetImageDesc(file) == GIF_ERROR)
		return false;
	frame.left = static_cast<uint32_t>(file->Image.Left);
	frame.top = static_cast<uint32_t>(file->Image.Top);
	frame.width = static_cast<uint32_t>(file->Image.Width);
	frame.height = static_cast<uint32_t>(file->Image.Height);
	frame.interlaced = file->Image.Interlace;

	int code_size = 0;
	GifByteType *block = nullptr;
	// The compressed blocks are walked by their length bytes without being decompressed. Reaching
	// the terminator proves that the frame's data is complete, but not that it decodes;
	// draw_frame() finds that out.
	if (DGifGetCode(file, &code_size, &block) == GIF_ERROR)
		return false;
	while (block) {
		if (DGifGetCodeNext(file, &block) == GIF_ERROR)
			return false;
	}
	return true;
}

size_t canvas_bytes(const nsgif_animation *gif)
{
	// The cast widens the product before it is multiplied; two 32-bit factors could wrap.
	return static_cast<size_t>(gif->width) * gif->height * 4;
}

/* Row of the frame that the k-th line of the stream holds. */
uint32_t stream_row(uint32_t k, uint32_t height, bool interlaced)
{
	// The four interlace passes hold rows 0, 8, ..., then 4, 12, ..., then 2, 6, ..., then 1, 3,
	// .... For height 10 they have 2, 1, 2 and 5 rows, so line k = 3 skips the first two passes
	// and lands on row 2.
	if (!interlaced)
		return k;
	static const uint32_t start[4] = {0, 4, 2, 1};
	static const uint32_t step[4] = {8, 8, 4, 2};
	for (int pass = 0; pass < 4; pass++) {
		// Rounds up to count a partly filled last step. The comparison comes first because a frame
		// shorter than start[pass] would make the unsigned subtraction wrap.
		uint32_t rows = height > start[pass] ? (height - start[pass] + step[pass] - 1) / step[pass] : 0;
		if (k < rows)
			return start[pass] + k * step[pass];
		k -= rows;
	}
	return height;
}

// Draws one frame over whatever the canvas holds; step_to() must have applied the previous
// disposal already. An error part way leaves the lines drawn so far in place.
nsgif_result draw_frame(nsgif_animation *gif, const nsgif_frame &frame, unsigned char *canvas)
{
	// DGifOpen() insists on a header, so the preamble is replayed and the stream then jumps
	// straight to this frame's descriptor. The global palette comes along with it.
	Reader reader{gif->gif_data, gif->preamble_size, gif->gif_data + frame.data_offset,
		      gif->buffer_size - frame.data_offset, 0};
	int err = 0;
	GifFileType *file = DGifOpen(&reader, read_bytes, &err);
	if (!file)
		return NSGIF_FRAME_DATA_ERROR;

	GifRecordType type = UNDEFINED_RECORD_TYPE;
	if (DGifGetRecordType(file, &type) == GIF_ERROR || type != IMAGE_DESC_RECORD_TYPE ||
	    DGifGetImageDesc(file) == GIF_ERROR) {
		close_gif(file);
		return NSGIF_FRAME_DATA_ERROR;
	}
	// A frame's own palette takes precedence over the global one.
	const ColorMapObject *palette = file->Image.ColorMap ? file->Image.ColorMap : file->SColorMap;
	if (!palette || !palette->Colors) {
		close_gif(file);
		return NSGIF_FRAME_DATA_ERROR;
	}
	if (frame.width == 0 || frame.height == 0) {
		close_gif(file);
		return NSGIF_OK;
	}

	std::vector<GifPixelType> line;
	try {
		line.resize(frame.width);
	} catch (const std::bad_alloc &) {
		close_gif(file);
		return NSGIF_INSUFFICIENT_MEMORY;
	}

	for (uint32_t k = 0; k < frame.height; k++) {
		if (DGifGetLine(file, line.data(), static_cast<int>(frame.width)) == GIF_ERROR) {
			close_gif(file);
			return NSGIF_FRAME_DATA_ERROR;
		}
		uint32_t y = frame.top + stream_row(k, frame.height, frame.interlaced);
		// The line had to be decoded even though it falls below the canvas, since the data is
		// sequential. With interlacing a later line can lie higher up, so the loop goes on instead
		// of stopping.
		if (y >= gif->height)
			continue;
		unsigned char *row = canvas + static_cast<size_t>(y) * gif->width * 4;
		for (uint32_t x = 0; x < frame.width; x++) {
			uint32_t sx = frame.left + x;
			if (sx >= gif->width)
				break;
			GifPixelType index = line[x];
			// Skipping the pixel lets the earlier frames show through.
			if (frame.transparency && index == frame.transparency_index)
				continue;
			// An index beyond the palette has no colour to read, so the pixel keeps its old
			// content.
			if (index >= palette->ColorCount)
				continue;
			const GifColorType &c = palette->Colors[index];
			unsigned char *px = row + static_cast<size_t>(sx) * 4;
			px[0] = c.Red;
			px[1] = c.Green;
			px[2] = c.Blue;
			px[3] = 0xFF;
		}
	}
	close_gif(file);
	return NSGIF_OK;
}

void clear_rect(nsgif_animation *gif, const nsgif_frame &frame, unsigned char *canvas)
{
	// A rectangle wholly outside the canvas must leave here: right - left below would wrap
	// otherwise. One that is partly outside is clipped, so left 90 and width 20 on a canvas 100
	// wide clear 10 pixels per row.
	if (frame.left >= gif->width || frame.top >= gif->height)
		return;
	uint32_t right = std::min(gif->width, frame.left + frame.width);
	uint32_t bottom = std::min(gif->height, frame.top + frame.height);
	for (uint32_t y = frame.top; y < bottom; y++)
		memset(canvas + (static_cast<size_t>(y) * gif->width + frame.left) * 4, 0,
		       static_cast<size_t>(right - frame.left) * 4);
}

/* Moves the canvas from frame i - 1 (or nothing, for i = 0) to frame i. */
nsgif_result step_to(nsgif_animation *gif, uint32_t i, unsigned char *canvas)
{
	size_t bytes = canvas_bytes(gif);
	if (i == 0) {
		memset(canvas, 0, bytes);
	} else {
		// A frame's disposal is carried out only when the next frame is due, so the bitmap keeps
		// showing the frame as drawn until then.
		const nsgif_frame &prev = gif->frames[i - 1];
		if (prev.disposal_method == NSGIF_DISPOSAL_RESTORE_BG)
			clear_rect(gif, prev, canvas);
		else if (prev.disposal_method == NSGIF_DISPOSAL_RESTORE_PREV && gif->previous)
			memcpy(canvas, gif->previous, bytes);
	}

	const nsgif_frame &frame = gif->frames[i];
	// The copy has to be taken after the previous frame's disposal and before this frame is drawn,
	// as it is what the next step puts back. The buffer is allocated once and reused until
	// nsgif_finalise().
	if (frame.disposal_method == NSGIF_DISPOSAL_RESTORE_PREV) {
		if (!gif->previous) {
			gif->previous = static_cast<unsigned char *>(malloc(bytes));
			if (!gif->previous)
				return NSGIF_INSUFFICIENT_MEMORY;
		}
		memcpy(gif->previous, canvas, bytes);
	}
	return draw_frame(gif, frame, canvas);
}

} // namespace

extern "C" {

void nsgif_create(nsgif_animation *gif, const nsgif_bitmap_callbacks *callbacks)
{
	// Overwrites the record without releasing anything, so one that owns a frame table or bitmap
	// must go through nsgif_finalise() first.
	memset(gif, 0, sizeof(*gif));
	if (callbacks)
		gif->bitmap_callbacks = *callbacks;
	gif->decoded_frame = -1;
	gif->loop_count = 1;
}

nsgif_result nsgif_initialise(nsgif_animation *gif, size_t size, const unsigned char *data)
{
	// Copied to a local because nsgif_create() clears the record, callbacks included, before
	// storing them again.
	nsgif_bitmap_callbacks callbacks = gif->bitmap_callbacks;
	nsgif_finalise(gif);
	nsgif_create(gif, &callbacks);
	if (!data || size == 0)
		return NSGIF_INSUFFICIENT_DATA;

	Reader reader{data, size, nullptr, 0, 0};
	int err = 0;
	GifFileType *file = DGifOpen(&reader, read_bytes, &err);
	if (!file)
		return err == D_GIF_ERR_NOT_GIF_FILE ? NSGIF_DATA_ERROR : NSGIF_INSUFFICIENT_DATA;

	// Opening has consumed exactly the header, screen descriptor and global palette: 13 bytes
	// without a palette, 781 with one of 256 colours.
	size_t preamble = reader.pos;
	int loop_count = 1;
	std::vector<nsgif_frame> frames;
	PendingControl control;
	bool ended = false;
	try {
		while (!ended && frames.size() < NSGIF_MAX_FRAMES) {
			// Taken before the record type byte is read, because draw_frame() reads that byte
			// again.
			size_t record_start = reader.pos;
			GifRecordType type = UNDEFINED_RECORD_TYPE;
			// Broken or missing data ends the walk without an error; the frames gathered so far
			// are kept.
			if (DGifGetRecordType(file, &type) == GIF_ERROR)
				break;
			if (type == IMAGE_DESC_RECORD_TYPE) {
				nsgif_frame frame{};
				if (!read_frame(file, frame))
					break;
				frame.data_offset = record_start;
				frame.frame_delay = control.delay;
				frame.disposal_method = control.disposal;
				frame.transparency = control.transparency;
				frame.transparency_index = control.index;
				frames.push_back(frame);
				control = PendingControl();
			} else if (type == EXTENSION_RECORD_TYPE) {
				if (!read_extension(file, control, loop_count))
					break;
			} else {
				ended = true;
			}
		}
	} catch (const std::bad_alloc &) {
		close_gif(file);
		return NSGIF_INSUFFICIENT_MEMORY;
	}
	uint32_t width = static_cast<uint32_t>(file->SWidth);
	uint32_t height = static_cast<uint32_t>(file->SHeight);
	close_gif(file);

	if (frames.empty())
		return NSGIF_INSUFFICIENT_DATA;

	/* Some writers leave the screen size at zero; the frames then define it. */
	if (width == 0 || height == 0) {
		// Frames of 10 x 10 at (0, 0) and 20 x 5 at (4, 8) give a screen of 24 x 13.
		for (const nsgif_frame &f : frames) {
			width = std::max(width, f.left + f.width);
			height = std::max(height, f.top + f.height);
		}
	}

	// The record is filled in only once this allocation has succeeded, so a failure leaves it
	// empty.
	gif->frames = static_cast<nsgif_frame *>(malloc(frames.size() * sizeof(nsgif_frame)));
	if (!gif->frames)
		return NSGIF_INSUFFICIENT_MEMORY;
	memcpy(gif->frames, frames.data(), frames.size() * sizeof(nsgif_frame));
	gif->frame_count = static_cast<uint32_t>(frames.size());
	gif->gif_data = data;
	gif->buffer_size = size;
	gif->preamble_size = preamble;
	gif->width = width;
	gif->height = height;
	gif->loop_count = loop_count;
	return NSGIF_OK;
}

nsgif_result nsgif_decode_frame(nsgif_animation *gif, uint32_t frame)
{
	if (!gif->frames || frame >= gif->frame_count)
		return NSGIF_FRAME_NO_FRAME;
	if (gif->decoded_frame >= 0 && static_cast<uint32_t>(gif->decoded_frame) == frame)
		return NSGIF_OK;

	if (!gif->frame_image) {
		// The size is judged here and not in nsgif_initialise(), so a file with an oversized
		// canvas can still be inspected.
		size_t pixels = static_cast<size_t>(gif->width) * gif->height;
		if (pixels == 0 || pixels > NSGIF_MAX_CANVAS_PIXELS || !gif->bitmap_callbacks.create ||
		    !gif->bitmap_callbacks.get_buffer)
			return NSGIF_INSUFFICIENT_MEMORY;
		gif->frame_image = gif->bitmap_callbacks.create(static_cast<int>(gif->width),
								static_cast<int>(gif->height));
		if (!gif->frame_image)
			return NSGIF_INSUFFICIENT_MEMORY;
	}
	unsigned char *canvas = gif->bitmap_callbacks.get_buffer(gif->frame_image);
	if (!canvas)
		return NSGIF_INSUFFICIENT_MEMORY;

	// With frame 4 on the bitmap, frame 5 starts at 5, while 3 or 7 replays everything from 0. The
	// canvas holds only one state, so going back means rebuilding it.
	uint32_t start = 0;
	if (gif->decoded_frame >= 0 && frame == static_cast<uint32_t>(gif->decoded_frame) + 1)
		start = frame;

	// Cleared before the canvas is touched, so a step that fails can't leave a half-drawn bitmap
	// marked as a finished frame.
	gif->decoded_frame = -1;
	for (uint32_t i = start; i <= frame; i++) {
		nsgif_result r = step_to(gif, i, canvas);
		if (r != NSGIF_OK)
			return r;
	}
	gif->decoded_frame = static_cast<int>(frame);
	if (gif->bitmap_callbacks.modified)
		gif->bitmap_callbacks.modified(gif->frame_image);
	return NSGIF_OK;
}

void nsgif_finalise(nsgif_animation *gif)
{
	if (gif->frame_image && gif->bitmap_callbacks.destroy)
		gif->bitmap_callbacks.destroy(gif->frame_image);
	// Pointers are nulled after release, which makes a second call harmless. The callbacks stay,
	// as nsgif_initialise() relies on them.
	gif->frame_image = nullptr;
	free(gif->frames);
	gif->frames = nullptr;
	free(gif->previous);
	gif->previous = nullptr;
	gif->frame_count = 0;
	gif->decoded_frame = -1;
	gif->gif_data = nullptr;
	gif->buffer_size = 0;
	gif->preamble_size = 0;
}

} // extern "C"
