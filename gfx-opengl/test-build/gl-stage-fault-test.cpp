/* The test build's stage fault: stagings fail on purpose as many times as
 * gl_test_fail_stagings asked.  Linked into the module's test build (gfx-opengl-test, built
 * outside the run tree and never shipped) and into the tests that link the backend's
 * objects; its strong gl_stage_fault replaces the shipped module's weak one. */
#include "gl-subsystem.h"
#include "test-build/gl-test-hooks.h"

#include <atomic>
#include <vector>

namespace
{

/* Stagings still to fail on purpose. */
std::atomic<uint32_t> failures_to_inject{0};

bool injected_failure()
{
	uint32_t left = failures_to_inject.load();
	while (left && left != UINT32_MAX) {
		if (failures_to_inject.compare_exchange_weak(left, left - 1))
			return true;
	}
	return left == UINT32_MAX;
}

/* What a failed read may leave in the pack buffer: bytes of no picture.  An injected
 * failure writes them, so that a read-back of the buffer would show. */
void scribble(gs_stagesurf_t *surf)
{
	std::vector<uint8_t> noise(gl_stage_row_pitch(surf->format, surf->width) * surf->height);
	uint32_t state = 0x9e3779b9u;
	for (uint8_t &b : noise) {
		state = state * 1664525u + 1013904223u;
		b = (uint8_t)(state >> 24);
	}
	if (!gl_bind_buffer(GL_PIXEL_PACK_BUFFER, surf->pack_buffer))
		return;
	glBufferSubData(GL_PIXEL_PACK_BUFFER, 0, (GLsizeiptr)noise.size(), noise.data());
	gl_check_errors("glBufferSubData");
	gl_bind_buffer(GL_PIXEL_PACK_BUFFER, 0);
}

} // namespace

bool gl_stage_fault(gs_stagesurf_t *dst)
{
	if (!injected_failure())
		return false;
	scribble(dst);
	blog(LOG_ERROR, "glGetTexImage failed (injected for a test)");
	return true;
}

void gl_test_fail_stagings(uint32_t count)
{
	failures_to_inject.store(count);
}
