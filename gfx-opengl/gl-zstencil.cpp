/* Depth/stencil buffers: renderbuffers that a render target's framebuffer attaches. */
#include "gl-shader.h"

namespace
{

// Translates a gs_zstencil_format into a GL storage format and a framebuffer attachment point,
// then allocates a renderbuffer of that format. device_zstencil_create stores both translations in
// the object before create_renderbuffer runs, because that step reads zs->format. The caller owns
// the result and releases it with gs_zstencil_destroy.
GLenum get_attachment(enum gs_zstencil_format format)
{
	switch (format) {
	case GS_Z16:
	case GS_Z32F:
		return GL_DEPTH_ATTACHMENT;
	case GS_Z24_S8:
	case GS_Z32F_S8X24:
		return GL_DEPTH_STENCIL_ATTACHMENT;
	case GS_ZS_NONE:
		break;
	}
	return 0;
}

GLenum convert_zstencil_format(enum gs_zstencil_format format)
{
	switch (format) {
	case GS_Z16:
		return GL_DEPTH_COMPONENT16;
	case GS_Z24_S8:
		return GL_DEPTH24_STENCIL8;
	case GS_Z32F:
		return GL_DEPTH_COMPONENT32F;
	case GS_Z32F_S8X24:
		return GL_DEPTH32F_STENCIL8;
	case GS_ZS_NONE:
		break;
	}
	// GS_ZS_NONE ends here; 0 is not a storage format GL accepts, so glRenderbufferStorage raises
	// an error and creation returns null.
	return 0;
}

bool create_renderbuffer(gs_zstencil_t *zs, uint32_t width, uint32_t height)
{
	glGenRenderbuffers(1, &zs->buffer);
	if (!gl_check_errors("glGenRenderbuffers"))
		return false;

	glBindRenderbuffer(GL_RENDERBUFFER, zs->buffer);
	if (!gl_check_errors("glBindRendebuffer"))
		return false;

	glRenderbufferStorage(GL_RENDERBUFFER, zs->format, (GLsizei)width, (GLsizei)height);
	if (!gl_check_errors("glRenderbufferStorage"))
		return false;

	glBindRenderbuffer(GL_RENDERBUFFER, 0);
	return gl_check_errors("glBindRendebuffer");
}

} // namespace

extern "C" {

gs_zstencil_t *device_zstencil_create(gs_device_t *device, uint32_t width, uint32_t height,
				      enum gs_zstencil_format format)
{
	auto zs = (gs_zstencil_t *)bzalloc(sizeof(gs_zstencil_t));
	zs->device = device;
	zs->format = convert_zstencil_format(format);
	zs->attachment = get_attachment(format);

	if (!create_renderbuffer(zs, width, height)) {
		blog(LOG_ERROR, "device_zstencil_create (GL) failed");
		// The object came zeroed from bzalloc, so if no name was generated this deletes name 0,
		// which GL silently ignores.
		glDeleteRenderbuffers(1, &zs->buffer);
		gl_check_errors("glDeleteRenderbuffers");
		bfree(zs);
		return nullptr;
	}
	return zs;
}

void gs_zstencil_destroy(gs_zstencil_t *zs)
{
	if (!zs)
		return;
	glDeleteRenderbuffers(1, &zs->buffer);
	gl_check_errors("glDeleteRenderbuffers");
	bfree(zs);
}

} // extern "C"
