/* GL programs: one per pair of vertex and pixel shader, linked at the first draw with the
 * pair and cached in the device's list; and the upload of parameter values before draws. */
#include "gl-shader.h"

#include <string.h>

namespace
{

// Links a vertex and a pixel shader into a program, records where its inputs and uniforms ended
// up, and puts it at the head of the device's list. Before a draw, the upload walks the recorded
// uniforms and sends each parameter's current value, binding textures on the way. Programs point
// into their shaders' parameter arrays, so they must be destroyed before those shaders. The list
// is doubly linked through the address of the pointer that leads to each entry, so the head needs
// no special case when unlinking.
void remove_program_from_list(struct gs_program *program)
{
	if (program->prev_next)
		*program->prev_next = program->next;
	if (program->next)
		program->next->prev_next = program->prev_next;
	program->prev_next = nullptr;
	program->next = nullptr;
}

// The new head's back link is the address of the device's head pointer, and the old head's becomes
// the address of the new entry's next field.
void add_program_to_list(gs_device_t *device, struct gs_program *program)
{
	program->prev_next = &device->first_program;
	program->next = device->first_program;
	if (device->first_program)
		device->first_program->prev_next = &program->next;
	device->first_program = program;
}

// The count in attached rises after each successful attach, so the caller can detach exactly what
// was attached when a later step fails: a failed pixel attach leaves it at 1.
bool attach_and_link(struct gs_program *program, gs_shader_t *vs, gs_shader_t *ps, int *attached)
{
	glAttachShader(program->obj, vs->obj);
	if (!gl_check_errors("glAttachShader (vertex)"))
		return false;
	*attached = 1;
	glAttachShader(program->obj, ps->obj);
	if (!gl_check_errors("glAttachShader (pixel)"))
		return false;
	*attached = 2;

	glLinkProgram(program->obj);
	if (!gl_check_errors("glLinkProgram"))
		return false;

	GLint linked = 0;
	glGetProgramiv(program->obj, GL_LINK_STATUS, &linked);
	if (!gl_check_errors("glGetProgramiv"))
		return false;
	// Link failure is a status and not a GL error, so it has to be asked for separately from the
	// error checks.
	if (linked)
		return true;

	GLint len = 0;
	glGetProgramiv(program->obj, GL_INFO_LOG_LENGTH, &len);
	if (gl_check_errors("glGetProgramiv") && len > 0) {
		// The extra zeroed byte keeps the log terminated.
		auto log = (char *)bzalloc((size_t)len + 1);
		glGetProgramInfoLog(program->obj, len, nullptr, log);
		gl_check_errors("glGetShaderInfoLog");
		blog(LOG_DEBUG, "Linker warnings/errors:\n%s", log);
		bfree(log);
	}
	return false;
}

bool assign_attribs(struct gs_program *program, gs_shader_t *vs)
{
	for (size_t i = 0; i < vs->attribs.num; i++) {
		struct gl_shader_attrib *attrib = vs->attribs.array + i;
		GLint loc = glGetAttribLocation(program->obj, attrib->name);
		if (!gl_check_errors("glGetAttribLocation"))
			return false;
		/* The linker drops an input that no output the pixel shader reads depends on
		 * (a pass-through texture coordinate that this pixel shader ignores); the
		 * pair still draws, and the input gets no attribute pointer. */
		if (loc == -1)
			blog(LOG_DEBUG, "glGetAttribLocation: Could not find attribute '%s'",
			     attrib->name);
		// A location of -1 is stored too, so entry i here still belongs to input i of the vertex
		// shader.
		da_push_back(program->attribs, &loc);
	}
	return true;
}

bool assign_params(struct gs_program *program, gs_shader_t *shader)
{
	for (size_t i = 0; i < shader->params.num; i++) {
		struct program_param info;
		// Points into the shader's array, which therefore must not grow or move while the program
		// exists.
		info.param = shader->params.array + i;
		info.obj = glGetUniformLocation(program->obj, info.param->name);
		if (!gl_check_errors("glGetUniformLocation"))
			return false;
		// The linker found no active uniform of this name, so there is nothing to upload for it.
		if (info.obj == -1)
			continue;
		da_push_back(program->params, &info);
	}
	return true;
}

void detach(struct gs_program *program, gs_shader_t *vs, gs_shader_t *ps, int attached)
{
	if (attached >= 2) {
		glDetachShader(program->obj, ps->obj);
		gl_check_errors("glDetachShader (pixel)");
	}
	if (attached >= 1) {
		glDetachShader(program->obj, vs->obj);
		gl_check_errors("glDetachShader (vertex)");
	}
}

void upload_texture(gs_device_t *device, struct program_param *pp)
{
	struct gs_shader_param *param = pp->param;

	// The override is used for one upload: it replaces the sampler in the parameter's slot before
	// the texture is loaded and is then cleared. The slot itself keeps the new sampler until
	// something else writes it.
	if (param->next_sampler) {
		if (param->sampler_id >= 0 && param->sampler_id < GL_DEVICE_TEXTURE_UNITS)
			device->cur_samplers[param->sampler_id] = param->next_sampler;
		else
			blog(LOG_ERROR,
			     "Texture parameter '%s' has no sampler slot %d; its "
			     "next sampler is not used",
			     param->name, param->sampler_id);
		param->next_sampler = nullptr;
	}

	if (param->texture_id < 0 || param->texture_id >= GL_DEVICE_TEXTURE_UNITS) {
		blog(LOG_ERROR, "Texture parameter '%s' needs texture unit %d; the device has %d",
		     param->name, (int)param->texture_id, GL_DEVICE_TEXTURE_UNITS);
		return;
	}

	// A sampler uniform holds the number of a texture unit, not a texture name; the texture is
	// loaded on the same unit below.
	glUniform1i(pp->obj, param->texture_id);
	if (param->srgb)
		device_load_texture_srgb(device, param->texture, param->texture_id);
	else
		device_load_texture(device, param->texture, param->texture_id);
}

// GL reads a fixed number of bytes from the value, so a shorter one would be read past its end. A
// parameter that was never set and has no default holds 0 bytes; it is logged and its uniform
// keeps its previous value.
bool check_size(const struct gs_shader_param *param, size_t expected)
{
	if (param->cur_value.num == expected)
		return true;
	blog(LOG_ERROR, "Parameter '%s' set to invalid size %u, expected %u", param->name,
	     (unsigned int)param->cur_value.num, (unsigned int)expected);
	return false;
}

// The glUniform calls write to the program in use, so pp's program must be current.
void upload_param(gs_device_t *device, struct program_param *pp)
{
	struct gs_shader_param *param = pp->param;
	const void *array = param->cur_value.array;

	switch (param->type) {
	// Booleans share the integer path because gs_shader_set_bool stores them as a 4-byte 0 or 1.
	case GS_SHADER_PARAM_BOOL:
	case GS_SHADER_PARAM_INT:
		if (check_size(param, 4)) {
			glUniform1iv(pp->obj, 1, (const GLint *)array);
			gl_check_errors("glUniform1iv");
		}
		break;
	case GS_SHADER_PARAM_FLOAT:
		if (check_size(param, 4)) {
			glUniform1fv(pp->obj, 1, (const GLfloat *)array);
			gl_check_errors("glUniform1fv");
		}
		break;
	case GS_SHADER_PARAM_VEC2:
		if (check_size(param, 8)) {
			glUniform2fv(pp->obj, 1, (const GLfloat *)array);
			gl_check_errors("glUniform2fv");
		}
		break;
	case GS_SHADER_PARAM_VEC3:
		if (check_size(param, 12)) {
			glUniform3fv(pp->obj, 1, (const GLfloat *)array);
			gl_check_errors("glUniform3fv");
		}
		break;
	case GS_SHADER_PARAM_VEC4:
		if (check_size(param, 16)) {
			glUniform4fv(pp->obj, 1, (const GLfloat *)array);
			gl_check_errors("glUniform4fv");
		}
		break;
	case GS_SHADER_PARAM_INT2:
		if (check_size(param, 8)) {
			glUniform2iv(pp->obj, 1, (const GLint *)array);
			gl_check_errors("glUniform2iv");
		}
		break;
	case GS_SHADER_PARAM_INT3:
		if (check_size(param, 12)) {
			glUniform3iv(pp->obj, 1, (const GLint *)array);
			gl_check_errors("glUniform3iv");
		}
		break;
	case GS_SHADER_PARAM_INT4:
		if (check_size(param, 16)) {
			glUniform4iv(pp->obj, 1, (const GLint *)array);
			gl_check_errors("glUniform4iv");
		}
		break;
	case GS_SHADER_PARAM_MATRIX4X4:
		if (check_size(param, 64)) {
			// The false asks for no transposition: the 16 floats are read as column-major.
			glUniformMatrix4fv(pp->obj, 1, false, (const GLfloat *)array);
			gl_check_errors("glUniformMatrix4fv");
		}
		break;
	case GS_SHADER_PARAM_TEXTURE:
		upload_texture(device, pp);
		break;
	case GS_SHADER_PARAM_UNKNOWN:
	case GS_SHADER_PARAM_STRING:
		break;
	}
}

} // namespace

extern "C" {

struct gs_program *gl_link_program(gs_shader_t *vs, gs_shader_t *ps)
{
	auto program = (struct gs_program *)bzalloc(sizeof(struct gs_program));
	program->device = vs->device;
	program->vertex_shader = vs;
	program->pixel_shader = ps;

	program->obj = glCreateProgram();
	int attached = 0;
	// The chain stops at the first failure. Vertex parameters are recorded before pixel ones,
	// which is also the order of upload.
	bool success = gl_check_errors("glCreateProgram") &&
		       attach_and_link(program, vs, ps, &attached) && assign_attribs(program, vs) &&
		       assign_params(program, vs) && assign_params(program, ps);

	if (!success) {
		detach(program, vs, ps, attached);
		gl_program_destroy(program);
		return nullptr;
	}

	// A linked program keeps its own executable, so the shaders can be detached; they can then be
	// deleted without a program holding on to them.
	glDetachShader(program->obj, vs->obj);
	gl_check_errors("glDetachShader (vertex)");
	glDetachShader(program->obj, ps->obj);
	gl_check_errors("glDetachShader (pixel)");

	// Listed last, so that a half-built program is never found in the list. Destroying an unlisted
	// one works because its links are still null.
	add_program_to_list(program->device, program);
	return program;
}

void gl_program_destroy(struct gs_program *program)
{
	if (!program)
		return;

	gs_device_t *device = program->device;
	// GL puts off deleting a program that is in use, so it is unbound first, and the device's
	// pointer is cleared before the memory goes.
	if (device && device->cur_program == program) {
		device->cur_program = nullptr;
		glUseProgram(0);
		gl_check_errors("glUseProgram (zero)");
	}

	da_free(program->attribs);
	da_free(program->params);
	remove_program_from_list(program);

	if (program->obj) {
		glDeleteProgram(program->obj);
		gl_check_errors("glDeleteProgram");
	}
	bfree(program);
}

// Does not select the program itself: the caller must have made it current.
void gl_upload_program_params(struct gs_program *program)
{
	for (size_t i = 0; i < program->params.num; i++)
		upload_param(program->device, program->params.array + i);
}

} // extern "C"
