/* The draw: parameter upload from the active effect, the program of the current shader
 * pair, vertex and index buffers, the view-projection matrix and the GL draw call. */
#include "gl-shader.h"

#include "graphics/effect.h"

namespace
{

// A mode outside the listed ones is drawn as points.
GLenum convert_gs_topology(enum gs_draw_mode mode)
{
	switch (mode) {
	case GS_POINTS:
		return GL_POINTS;
	case GS_LINES:
		return GL_LINES;
	case GS_LINESTRIP:
		return GL_LINE_STRIP;
	case GS_TRIS:
		return GL_TRIANGLES;
	case GS_TRISTRIP:
		return GL_TRIANGLE_STRIP;
	}
	return GL_POINTS;
}

// Having no vertex buffer is allowed if the caller gives a vertex count, as a vertex shader can
// make its positions without inputs. With a count of 0 the buffer is needed to supply it.
bool can_render(const gs_device_t *device, uint32_t num_verts)
{
	if (!device->cur_vertex_shader) {
		blog(LOG_ERROR, "No vertex shader specified");
		return false;
	}
	if (!device->cur_pixel_shader) {
		blog(LOG_ERROR, "No pixel shader specified");
		return false;
	}
	if (!device->cur_vertex_buffer && num_verts == 0) {
		blog(LOG_ERROR, "No vertex buffer specified");
		return false;
	}
	if (!device->cur_swap && !device->cur_render_target) {
		blog(LOG_ERROR, "No active swap chain or render target");
		return false;
	}
	return true;
}

struct gs_program *get_shader_program(gs_device_t *device)
{
	// Linked programs are looked up by their exact shader pair, and a new one is linked only when
	// the list has no match.
	for (struct gs_program *program = device->first_program; program; program = program->next)
		if (program->vertex_shader == device->cur_vertex_shader &&
		    program->pixel_shader == device->cur_pixel_shader)
			return program;
	return gl_link_program(device->cur_vertex_shader, device->cur_pixel_shader);
}

/* The framebuffer's rows run bottom-up against the window's, so a render target flips y
 * and with it the winding of front faces. */
bool update_viewproj(gs_device_t *device)
{
	struct matrix4 proj;
	matrix4_identity(&device->cur_view);
	gs_matrix_get(&device->cur_view);
	matrix4_copy(&proj, &device->cur_proj);

	// The y members of the four rows together produce clip-space y, so negating them turns 0.5
	// into -0.5. This is done on the local copy; cur_proj stays as the caller set it.
	if (device->cur_fbo) {
		proj.x.y = -proj.x.y;
		proj.y.y = -proj.y.y;
		proj.z.y = -proj.z.y;
		proj.t.y = -proj.t.y;
		glFrontFace(GL_CW);
	} else {
		glFrontFace(GL_CCW);
	}
	if (!gl_check_errors("glFrontFace"))
		return false;

	// View comes before projection, and the product is transposed for the shader. Both the view
	// and the product stay in the device.
	matrix4_mul(&device->cur_viewproj, &device->cur_view, &proj);
	matrix4_transpose(&device->cur_viewproj, &device->cur_viewproj);

	if (device->cur_vertex_shader->viewproj)
		gs_shader_set_matrix4(device->cur_vertex_shader->viewproj, &device->cur_viewproj);
	return true;
}

bool draw(gs_device_t *device, enum gs_draw_mode draw_mode, uint32_t start_vert, uint32_t num_verts)
{
	gs_vertbuffer_t *vb = device->cur_vertex_buffer;
	gs_indexbuffer_t *ib = device->cur_index_buffer;
	GLenum topology = convert_gs_topology(draw_mode);
	gs_effect_t *effect = gs_get_effect();

	if (!can_render(device, num_verts))
		return false;

	// Effect values go into the shader parameters first, so that gl_upload_program_params below
	// finds the current ones.
	if (effect)
		gs_effect_update_params(effect);

	struct gs_program *program = get_shader_program(device);
	if (!program)
		return false;

	if (vb) {
		/* A buffer that lacks an input has been reported; the draw still goes ahead. */
		gl_bind_vertex_buffer(program, vb, ib);
	} else {
		// A core profile context refuses to draw without a vertex array object, even when the
		// shader reads no attributes.
		glBindVertexArray(device->empty_vao);
		if (!gl_check_errors("glBindVertexArray"))
			return false;
	}

	if (device->cur_program && device->cur_program != program) {
		glUseProgram(0);
		gl_check_errors("glUseProgram (zero)");
	}
	// The program is switched only when it differs from the last one used. It must be current
	// before the upload below, because glUniform calls act on the current program.
	if (device->cur_program != program) {
		device->cur_program = program;
		glUseProgram(program->obj);
		if (!gl_check_errors("glUseProgram"))
			return false;
	}

	// Sets the viewproj parameter, so it has to come before the parameter upload.
	if (!update_viewproj(device))
		return false;

	gl_upload_program_params(program);

	// With an index buffer, start_vert and num_verts count indices, and 0 means all of them. The
	// offset is in bytes: start 6 with a width of 2 begins at byte 12.
	if (ib) {
		if (num_verts == 0)
			num_verts = (uint32_t)ib->num;
		glDrawElements(topology, (GLsizei)num_verts, ib->gl_type,
			       (const GLvoid *)((size_t)start_vert * ib->width));
		return gl_check_errors("glDrawElements");
	}

	// vb cannot be null here: can_render has refused a count of 0 without a vertex buffer.
	if (num_verts == 0)
		num_verts = (uint32_t)vb->num;
	glDrawArrays(topology, (GLint)start_vert, (GLsizei)num_verts);
	return gl_check_errors("glDrawArrays");
}

} // namespace

extern "C" {

// The caller gets no result; a failed draw shows only in the log.
void device_draw(gs_device_t *device, enum gs_draw_mode draw_mode, uint32_t start_vert,
		 uint32_t num_verts)
{
	if (!draw(device, draw_mode, start_vert, num_verts))
		blog(LOG_ERROR, "device_draw (GL) failed");
}

} // extern "C"
