/* EffectHandle's frame work on the worker: the textures, the upload, the SDK's two
 * processing calls and the read-back into the frame. */
#include "effect-handle.h"
#include "egl-library.h"

#include <util/base.h>
#include <util/profiler.h>
#include <zub-source-frame.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace
{

const char *const process_section = "EffectHandle::process";

// Leaves the new texture bound, which set_texture_parameters and glTexImage2D rely on, since they
// act on the bound texture.
void make_texture(const EglApi &gl, GLuint &name)
{
	gl.glGenTextures(1, &name);
	gl.glBindTexture(GL_TEXTURE_2D, name);
}

// The default minifying filter expects mipmaps; with only level 0 present the texture would be
// incomplete, so a filter without mipmaps is set.
void set_texture_parameters(const EglApi &gl)
{
	gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
	gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
	gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
	gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

} // namespace

// Waits for its task with get(), which is why the lambda may capture the caller's frame pointer:
// the frame cannot go away while the worker uses it.
int EffectHandle::process(zub_source_frame *frame)
{
	if (!frame || !frame->data[0] || !frame->width || !frame->height)
		return -1;
	try {
		// The result of InitTexture is not waited for; the single worker runs it before the
		// processTask queued next. If it fails, texturesReady stays false and the next call queues
		// it again.
		if (!texturesReady) {
			const int w = (int)frame->width, h = (int)frame->height;
			pool->enqueue([this, w, h]() { return InitTexture(w, h); });
		}
		return pool->enqueue([this, frame]() { return processTask(frame); }).get();
	} catch (const std::runtime_error &) {
		// Thrown when the pool is stopping and refuses the task; the frame then counts as
		// unprocessed.
		return -1;
	}
}

// Runs on the worker. The context has to be current before deleteTextures, as the old names belong
// to it.
bool EffectHandle::InitTexture(int width, int height)
{
	if (!glContext.makeCurrent())
		return texturesReady = false;
	const EglApi &gl = egl_api();
	/* Textures of an earlier size go before their successors are made. */
	deleteTextures();
	make_texture(gl, inputTexture);
	set_texture_parameters(gl);
	// Only the output gets storage here, with undefined content, because it is rendered into. The
	// input texture receives its storage with each frame's upload in processTask.
	make_texture(gl, outputTexture);
	gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
			nullptr);
	set_texture_parameters(gl);
	gl.glBindTexture(GL_TEXTURE_2D, 0);
	glContext.doneCurrent();

	texturesReady = inputTexture != 0 && outputTexture != 0;
	blog(LOG_INFO, "---------------------");
	blog(LOG_INFO, "EffectHandle::InitTexture: %d", (int)texturesReady);
	blog(LOG_INFO, "---------------------");
	return texturesReady;
}

int EffectHandle::processTask(zub_source_frame *frame)
{
	if (!initialized || !eglReady)
		return -1;
	/* Without the context every call below would do nothing, and an unprocessed frame
	 * would count as processed. */
	if (!glContext.makeCurrent())
		return -1;
	const EglApi &gl = egl_api();
	const int width = (int)frame->width, height = (int)frame->height;
	// Bytes of a tightly packed RGBA picture, for example 1280 x 720 x 4 = 3686400; the upload,
	// both buffers and the final memcpy count on this layout.
	const uint32_t size = frame->width * frame->height * 4;

	bool fresh = false;
	// Also true for the first frame after destroyTask, which drops the buffers with the textures.
	if (!pixelPackBuffers || pixelPackBuffers->size != size) {
		deletePixelPackBuffers();
		pixelPackBuffers.reset(new PixelPackBuffers);
		pixelPackBuffers->size = size;
		fputs("Video card supports GL_ARB_pixel_buffer_object.\n", stdout);
		fflush(stdout);
		gl.glGenBuffers(2, pixelPackBuffers->buffers);
		for (GLuint buffer : pixelPackBuffers->buffers) {
			gl.glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
			gl.glBufferData(GL_PIXEL_PACK_BUFFER, size, nullptr, GL_STREAM_READ);
		}
		// While a pack buffer is bound, glReadPixels takes its pointer as an offset into that
		// buffer, so the binding must not leak into readBackDirect or the SDK.
		gl.glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
		fresh = true;
	}

	gl.glBindTexture(GL_TEXTURE_2D, inputTexture);
	gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
			frame->data[0]);
	gl.glBindTexture(GL_TEXTURE_2D, 0);

	profile_start(process_section);
	bef_effect_ai_set_width_height(handle, width, height);
	const double timestamp = (double)frame->timestamp;
	const int r1 = bef_effect_ai_algorithm_texture(handle, inputTexture, timestamp);
	// An SDK error is logged but does not end the frame: the output texture is still read back,
	// and the caller learns of it from the returned sum.
	if (r1 != 0)
		blog(LOG_ERROR, "EffectHandle::process bef_effect_ai_algorithm_texture Error, %d",
		     r1);
	const int r2 =
	    bef_effect_ai_process_texture(handle, inputTexture, outputTexture, timestamp);
	if (r2 != 0)
		blog(LOG_ERROR, "EffectHandle::process bef_effect_ai_process_texture Error, %d",
		     r2);

	if (glContext.defaultDisplay)
		readBackPacked(frame, fresh);
	else
		readBackDirect(frame);

	glContext.doneCurrent();
	profile_end(process_section);
	return r1 + r2;
}

// Needs the context current and pixelPackBuffers set, both arranged by processTask. glReadPixels
// into one buffer need not wait for the GPU, while the other buffer, filled a call earlier, is
// mapped.
void EffectHandle::readBackPacked(zub_source_frame *frame, bool fresh)
{
	const EglApi &gl = egl_api();
	PixelPackBuffers &ppb = *pixelPackBuffers;
	const int width = (int)frame->width, height = (int)frame->height;

	GLint previous = 0;
	gl.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
	// The framebuffer is kept with the buffers, but the texture is attached on every call because
	// InitTexture may have replaced outputTexture since.
	if (!ppb.framebuffer)
		gl.glGenFramebuffers(1, &ppb.framebuffer);
	gl.glBindFramebuffer(GL_FRAMEBUFFER, ppb.framebuffer);
	gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
				  outputTexture, 0);

	/* Buffers just made hold nothing yet: this frame is read and delivered at once, and
	 * the alternation starts with the next call. */
	int mapped = ppb.index;
	// Traced from new buffers: call 1 has index 0 and mapped 0, so it delivers its own picture.
	// Call 2 writes buffer 1 and maps buffer 0, delivering picture 1 again; call 3 writes buffer 0
	// and maps buffer 1, delivering picture 2.
	if (!fresh) {
		ppb.index = (ppb.index + 1) % 2;
		mapped = (ppb.index + 1) % 2;
	}
	gl.glBindBuffer(GL_PIXEL_PACK_BUFFER, ppb.buffers[ppb.index]);
	// The null pointer means offset 0 in the bound pack buffer, not client memory.
	gl.glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
	gl.glBindBuffer(GL_PIXEL_PACK_BUFFER, ppb.buffers[mapped]);
	// If mapping fails, the frame keeps its input pixels and the return value of process does not
	// show it.
	if (void *pixels =
		gl.glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, ppb.size, GL_MAP_READ_BIT)) {
		memcpy(frame->data[0], pixels, ppb.size);
		gl.glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
	}
	gl.glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
	// Puts back the binding found on entry, so later drawing does not land in the read-back
	// framebuffer.
	gl.glBindFramebuffer(GL_FRAMEBUFFER, (GLuint)previous);
}

// With no pack buffer bound, glReadPixels writes straight into the frame and returns once the
// pixels are there, so there is no latency but the worker waits for the GPU.
void EffectHandle::readBackDirect(zub_source_frame *frame)
{
	const EglApi &gl = egl_api();
	GLuint framebuffer = 0;
	GLint previous = 0;
	gl.glGenFramebuffers(1, &framebuffer);
	gl.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
	gl.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
	gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
				  outputTexture, 0);
	gl.glReadPixels(0, 0, (GLsizei)frame->width, (GLsizei)frame->height, GL_RGBA,
			GL_UNSIGNED_BYTE, frame->data[0]);
	gl.glBindFramebuffer(GL_FRAMEBUFFER, (GLuint)previous);
	gl.glDeleteFramebuffers(1, &framebuffer);
}

// The caller must have made the context current; processTask calls this on a size change,
// destroyTask on teardown.
void EffectHandle::deletePixelPackBuffers()
{
	if (!pixelPackBuffers)
		return;
	const EglApi &gl = egl_api();
	if (pixelPackBuffers->supported)
		gl.glDeleteBuffers(2, pixelPackBuffers->buffers);
	if (pixelPackBuffers->framebuffer)
		gl.glDeleteFramebuffers(1, &pixelPackBuffers->framebuffer);
	pixelPackBuffers.reset();
}

void EffectHandle::deleteTextures()
{
	// The two names are made and deleted as a pair, so the input stands for both; zeroing them
	// makes a repeated call harmless.
	if (!inputTexture)
		return;
	const EglApi &gl = egl_api();
	const GLuint names[2] = {inputTexture, outputTexture};
	gl.glDeleteTextures(2, names);
	inputTexture = outputTexture = 0;
}
