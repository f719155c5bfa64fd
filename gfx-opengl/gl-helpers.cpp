/* The GL error check that follows nearly every GL call, and thin checked wrappers. */
#include "gl-subsystem.h"

namespace
{

// Turns GL's error flags into log lines and a success result. Each wrapper makes one GL call and
// then runs the shared check with that call's name as the label. The wrappers that create, bind or
// set state return the result, while the delete wrappers just log. They act on the context current
// on the calling thread.
const char *gl_error_to_str(GLenum code)
{
	switch (code) {
	case GL_INVALID_ENUM:
		return "GL_INVALID_ENUM";
	case GL_INVALID_VALUE:
		return "GL_INVALID_VALUE";
	case GL_INVALID_OPERATION:
		return "GL_INVALID_OPERATION";
	case GL_INVALID_FRAMEBUFFER_OPERATION:
		return "GL_INVALID_FRAMEBUFFER_OPERATION";
	case GL_OUT_OF_MEMORY:
		return "GL_OUT_OF_MEMORY";
	case GL_STACK_UNDERFLOW:
		return "GL_STACK_UNDERFLOW";
	case GL_STACK_OVERFLOW:
		return "GL_STACK_OVERFLOW";
	default:
		return "Unknown";
	}
}

} // namespace

extern "C" {

// GL keeps an error flag until it is read, so an error left by an earlier unchecked call is
// reported under this label.
bool gl_check_errors(const char *label)
{
	GLenum code = glGetError();
	if (code == GL_NO_ERROR)
		return true;

	// Several flags can be pending, so they are drained to keep them out of the next check. The
	// limit of 8 ends the loop if glGetError keeps returning errors.
	int logged = 0;
	while (code != GL_NO_ERROR) {
		blog(LOG_ERROR, "%s failed, glGetError returned %s(0x%X)", label,
		     gl_error_to_str(code), code);
		if (++logged == 8) {
			blog(LOG_ERROR, "Too many GL errors, moving on");
			break;
		}
		code = glGetError();
	}
	return false;
}

bool gl_gen_textures(GLsizei num, GLuint *textures)
{
	glGenTextures(num, textures);
	return gl_check_errors("glGenTextures");
}

bool gl_bind_texture(GLenum target, GLuint texture)
{
	glBindTexture(target, texture);
	return gl_check_errors("glBindTexture");
}

void gl_delete_textures(GLsizei num, GLuint *textures)
{
	glDeleteTextures(num, textures);
	gl_check_errors("glDeleteTextures");
}

bool gl_gen_buffers(GLsizei num, GLuint *buffers)
{
	glGenBuffers(num, buffers);
	return gl_check_errors("glGenBuffers");
}

bool gl_bind_buffer(GLenum target, GLuint buffer)
{
	glBindBuffer(target, buffer);
	return gl_check_errors("glBindBuffer");
}

void gl_delete_buffers(GLsizei num, GLuint *buffers)
{
	glDeleteBuffers(num, buffers);
	gl_check_errors("glDeleteBuffers");
}

bool gl_tex_param_i(GLenum target, GLenum param, GLint value)
{
	// Applies to the texture bound to the target on the active unit, so bind first.
	glTexParameteri(target, param, value);
	return gl_check_errors("glTexParameteri");
}

bool gl_active_texture(GLenum texture_unit)
{
	glActiveTexture(texture_unit);
	return gl_check_errors("glActiveTexture");
}

bool gl_enable(GLenum capability)
{
	glEnable(capability);
	return gl_check_errors("glEnable");
}

bool gl_disable(GLenum capability)
{
	glDisable(capability);
	return gl_check_errors("glDisable");
}

} // extern "C"
