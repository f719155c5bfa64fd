/* The preview canvas's two drawing passes: the overflow pattern on selected items (drawn
 * before the scene, so only what lies outside the canvas stays visible) and the edit
 * overlay (frames, cropped edges, handles and the rubber band, drawn after it).  Graphics
 * thread, inside the graphics context. */
#include "basic-preview.h"

#include "config-paths.h"
#include "preview-scene.h"
#include "zub-app.h"

#include <zub.h>
#include <graphics/effect.h>
#include <graphics/vec3.h>
#include <graphics/vec4.h>

#include <algorithm>
#include <cmath>

using namespace preview;

namespace
{

// Paints the editing aids of the preview in two passes over the current scene. Both scale the
// matrix to the canvas and walk the items, going into groups with the group's transform multiplied
// on. DrawOverflowAreas tiles a texture over item boxes; DrawEditOverlay draws frames, handles and
// the rubber band inside one pass of the solid effect. That pass shares a colour state:
// DrawItemFrame expects the selected colour on entry and puts it back after using another.
constexpr float kBandThickness = 2.0f;
constexpr float kHandleSize = 8.0f;
// Canvas units per step of the pattern, unlike the two sizes above, which are device pixels.
constexpr float kOverflowPeriod = 96.0f;

const vec4 kSelectedColor = {{{1.0f, 0.0f, 0.0f, 1.0f}}};
const vec4 kHoverColor = {{{0.0f, 0.5f, 1.0f, 1.0f}}};
const vec4 kCropColor = {{{0.0f, 1.0f, 0.0f, 1.0f}}};
const vec4 kRubberBandFill = {{{0.7f, 0.7f, 0.7f, 0.5f}}};
const vec4 kRubberBandBorder = {{{1.0f, 1.0f, 1.0f, 1.0f}}};

/* Calls draw for each item of the scene or group, bottom first, under the scene's lock
 * (the items stay alive meanwhile). */
template <typename F> void ForEachItem(zub_scene_t *scene, zub_sceneitem_t *group, F draw)
{
	// The enumeration takes a plain function pointer, so the lambda captures nothing and gets draw
	// through param. Returning true keeps the enumeration going.
	auto callback = [](zub_scene_t *, zub_sceneitem_t *item, void *param) {
		(*static_cast<F *>(param))(item);
		return true;
	};
	if (group)
		zub_sceneitem_group_enum_items(group, callback, &draw);
	else
		zub_scene_enum_items(scene, callback, &draw);
}

/* Calls draw for each member of group with the group's draw transform multiplied onto the
 * matrix. */
template <typename F> void ForEachMemberTransformed(zub_sceneitem_t *group, F draw)
{
	// Push and pop bracket the members, so the next sibling starts from the parent's matrix again;
	// nested groups stack their transforms this way.
	matrix4 transform;
	zub_sceneitem_get_draw_transform(group, &transform);
	gs_matrix_push();
	gs_matrix_mul(&transform);
	ForEachItem(nullptr, group, draw);
	gs_matrix_pop();
}

gs_eparam_t *ColorParam()
{
	return gs_effect_get_param_by_name(zub_get_base_effect(ZUB_EFFECT_SOLID), "color");
}

void SetColor(const vec4 &color)
{
	gs_effect_set_vec4(ColorParam(), &color);
}

/* A frame of thickness t inside the unit square drawn at scale (sx, sy). */
void DrawFrameBand(float t, float sx, float sy)
{
	// Dividing by the scale turns pixels into unit-square lengths: t = 2 at 200 x 100 gives a =
	// 0.01 and b = 0.02. The single triangle strip then runs down the left side, along y = 1, back
	// up the right side and along y = 0 to the start.
	const float a = t / sx, b = t / sy;
	gs_render_start(true);
	gs_vertex2f(0.0f, 0.0f);
	gs_vertex2f(a, 0.0f);
	gs_vertex2f(0.0f, 1.0f);
	gs_vertex2f(a, 1.0f);
	gs_vertex2f(0.0f, 1.0f - b);
	gs_vertex2f(1.0f, 1.0f);
	gs_vertex2f(1.0f, 1.0f - b);
	gs_vertex2f(1.0f - a, 1.0f);
	gs_vertex2f(1.0f, 0.0f);
	gs_vertex2f(1.0f - a, 0.0f);
	gs_vertex2f(1.0f, b);
	gs_vertex2f(0.0f, 0.0f);
	gs_vertex2f(0.0f, b);
	gs_render_stop(GS_TRISTRIP);
}

/* One side of the unit square as a band on its inner side. */
void DrawEdgeBand(float x1, float y1, float x2, float y2, float t, float sx, float sy)
{
	// The sign points from the side towards the middle of the square. For the side y = 1 with t =
	// 2 and sy = 100, ySide is -1 and the inner edge lies at 0.98; xSide stays 0 because x1 and x2
	// differ.
	const float ySide = y1 == y2 ? (y1 < 0.5f ? 1.0f : -1.0f) : 0.0f;
	const float xSide = x1 == x2 ? (x1 < 0.5f ? 1.0f : -1.0f) : 0.0f;
	gs_render_start(true);
	gs_vertex2f(x1, y1);
	gs_vertex2f(x1 + xSide * t / sx, y1 + ySide * t / sy);
	gs_vertex2f(x2, y2);
	gs_vertex2f(x2 + xSide * t / sx, y2 + ySide * t / sy);
	gs_render_stop(GS_TRISTRIP);
}

/* An 8 x 8 square centred on the unit-box point (x, y), in device pixels; the unit
 * square buffer is loaded. */
void DrawHandleSquare(float x, float y)
{
	// Only the point goes through the current matrix; the square is then drawn from the identity
	// matrix, so the item's scale and rotation do not distort it. A point landing at (100, 50)
	// gives a square from (96, 46) to (104, 54).
	matrix4 current;
	gs_matrix_get(&current);
	vec3 p, at;
	vec3_set(&p, x, y, 0.0f);
	vec3_transform(&at, &p, &current);
	gs_matrix_push();
	gs_matrix_identity();
	gs_matrix_translate3f(at.x, at.y, 0.0f);
	gs_matrix_translate3f(-kHandleSize / 2.0f, -kHandleSize / 2.0f, 0.0f);
	gs_matrix_scale3f(kHandleSize, kHandleSize, 1.0f);
	gs_draw(GS_TRISTRIP, 0, 0);
	gs_matrix_pop();
}

bool GlobalFlag(const char *name)
{
	ZUBApp *app = App();
	config_t *config = app ? app->GlobalConfig() : nullptr;
	return config && config_get_bool(config, "BasicWindow", name);
}

} // namespace

void ZUBBasicPreview::DrawOverflowAreas()
{
	if (locked || GlobalFlag("OverflowHidden"))
		return;
	// The texture is created on the first unlocked draw and kept. While it is null, each draw
	// tries the load again and DrawOverflowItem paints nothing.
	if (!overflowTexture) {
		std::string path;
		if (LocateDataFile("images/overflow.png", path))
			overflowTexture = gs_texture_create_from_file(path.c_str());
	}

	ZUBScene scene = CurrentScene();
	if (!scene)
		return;
	const bool alwaysVisible = GlobalFlag("OverflowAlwaysVisible");
	const bool hiddenToo = GlobalFlag("OverflowSelectionHidden");
	const float s = Placement().canvasScale;

	gs_matrix_push();
	gs_matrix_scale3f(s, s, 1.0f);
	ForEachItem(scene, nullptr, [&](zub_sceneitem_t *item) {
		DrawOverflowItem(item, alwaysVisible, hiddenToo);
	});
	gs_matrix_pop();
	gs_load_vertexbuffer(nullptr);
}

void ZUBBasicPreview::DrawOverflowItem(zub_sceneitem_t *item, bool alwaysVisible, bool hiddenToo)
{
	// A locked or hidden group returns here and takes its members with it, except that hiddenToo
	// lets hidden ones through.
	if (zub_sceneitem_locked(item) || !ItemHasVideo(item))
		return;
	if (!zub_sceneitem_visible(item) && !hiddenToo)
		return;

	// Members come before the group's own selection test, so a selected member gets its pattern
	// even in an unselected group.
	if (zub_sceneitem_is_group(item))
		ForEachMemberTransformed(item, [&](zub_sceneitem_t *member) {
			DrawOverflowItem(member, alwaysVisible, hiddenToo);
		});

	if (!alwaysVisible && !zub_sceneitem_selected(item))
		return;
	matrix4 box;
	zub_sceneitem_get_box_transform(item, &box);
	if (!BoxInvertible(box) || !overflowTexture)
		return;

	gs_effect_t *repeat = zub_get_base_effect(ZUB_EFFECT_REPEAT);
	gs_effect_set_texture(gs_effect_get_param_by_name(repeat, "image"), overflowTexture);
	vec2 scale;
	// The pattern scale follows the box size, so the pattern does not stretch with the item: an
	// unrotated box 192 units wide gives 2.
	vec2_set(&scale, box.x.x / kOverflowPeriod, box.y.y / kOverflowPeriod);
	gs_effect_set_vec2(gs_effect_get_param_by_name(repeat, "scale"), &scale);

	gs_matrix_push();
	gs_matrix_mul(&box);
	while (gs_effect_loop(repeat, "Draw"))
		gs_draw_sprite(overflowTexture, 0, 1, 1);
	gs_matrix_pop();
}

void ZUBBasicPreview::DrawEditOverlay()
{
	if (locked)
		return;

	gs_effect_t *solid = zub_get_base_effect(ZUB_EFFECT_SOLID);
	gs_technique_t *technique = gs_effect_get_technique(solid, "Solid");
	// Sets the colour DrawItemFrame relies on. The locked test stands before the technique begins,
	// so each begin has its end.
	SetColor(kSelectedColor);
	gs_technique_begin(technique);
	gs_technique_begin_pass(technique, 0);

	MainWindowServices *services = Services();
	gs_vertbuffer_t *unitSquare = services ? services->UnitSquareBuffer() : nullptr;
	const float s = Placement().canvasScale;

	ZUBScene scene = CurrentScene();
	if (scene) {
		gs_matrix_push();
		gs_matrix_scale3f(s, s, 1.0f);
		ForEachItem(scene, nullptr,
			    [&](zub_sceneitem_t *item) { DrawItemFrame(item, unitSquare); });
		gs_matrix_pop();
	}

	if (rubberBand) {
		if (!rubberBandQuad) {
			gs_render_start(true);
			gs_vertex2f(0.0f, 0.0f);
			gs_vertex2f(1.0f, 0.0f);
			gs_vertex2f(0.0f, 1.0f);
			gs_vertex2f(1.0f, 1.0f);
			rubberBandQuad = gs_render_save();
		}
		// Canvas positions are scaled by hand because the matrix is reset below. Dragging left
		// gives a negative width, which mirrors the quad: press 300 and pointer 100 at s = 0.5
		// give x1 = 150, x2 = 50 and width -100. The frame takes the absolute size, so its bands
		// keep lying inside.
		const float x1 = std::round(s * pressPos.x), x2 = std::round(s * pointerPos.x);
		const float y1 = std::round(s * pressPos.y), y2 = std::round(s * pointerPos.y);
		gs_matrix_push();
		gs_matrix_identity();
		gs_matrix_translate3f(x1, y1, 0.0f);
		gs_matrix_scale3f(x2 - x1, y2 - y1, 1.0f);
		SetColor(kRubberBandFill);
		gs_load_vertexbuffer(rubberBandQuad);
		gs_draw(GS_TRISTRIP, 0, 0);
		SetColor(kRubberBandBorder);
		DrawFrameBand(kBandThickness, std::fabs(x2 - x1), std::fabs(y2 - y1));
		gs_matrix_pop();
	}

	gs_load_vertexbuffer(nullptr);
	gs_technique_end_pass(technique);
	gs_technique_end(technique);
}

void ZUBBasicPreview::DrawItemFrame(zub_sceneitem_t *item, gs_vertbuffer_t *unitSquare)
{
	if (zub_sceneitem_locked(item) || !ItemHasVideo(item))
		return;

	if (zub_sceneitem_is_group(item))
		ForEachMemberTransformed(
		    item, [&](zub_sceneitem_t *member) { DrawItemFrame(member, unitSquare); });

	bool hovered;
	{
		// hoverItems is shared under this mutex. The lock covers just the search, which compares
		// pointers without following them.
		std::lock_guard<std::mutex> lock(selectionMutex);
		hovered = std::find(hoverItems.begin(), hoverItems.end(), item) != hoverItems.end();
	}
	const bool selected = zub_sceneitem_selected(item);
	if (!hovered && !selected)
		return;

	matrix4 box, current;
	zub_sceneitem_get_box_transform(item, &box);
	if (!BoxInvertible(box))
		return;
	vec2 boxScale;
	zub_sceneitem_get_box_scale(item, &boxScale);
	gs_matrix_get(&current);
	// Adds the scale of canvas and groups, so that the bands come out in device pixels. The matrix
	// is read before the box is multiplied on; later, the box size would count twice.
	boxScale.x *= current.x.x;
	boxScale.y *= current.y.y;

	gs_matrix_push();
	gs_matrix_mul(&box);

	zub_sceneitem_crop crop;
	zub_sceneitem_get_crop(item, &crop);
	const bool cropped = crop.left > 0 || crop.top > 0 || crop.right > 0 || crop.bottom > 0;
	if (zub_sceneitem_get_bounds_type(item) == ZUB_BOUNDS_NONE && cropped) {
		const struct {
			float x1, y1, x2, y2;
			int crop;
		} sides[4] = {{0.0f, 0.0f, 0.0f, 1.0f, crop.left},
			      {0.0f, 0.0f, 1.0f, 0.0f, crop.top},
			      {1.0f, 0.0f, 1.0f, 1.0f, crop.right},
			      {0.0f, 1.0f, 1.0f, 1.0f, crop.bottom}};
		for (const auto &side : sides) {
			// Hover alone colours all four sides alike. On a selected item cropped sides take the
			// crop colour, and the others rely on the reset at the end of the previous round.
			if (hovered && !selected)
				SetColor(kHoverColor);
			else if (side.crop > 0)
				SetColor(kCropColor);
			DrawEdgeBand(side.x1, side.y1, side.x2, side.y2, kBandThickness, boxScale.x,
				     boxScale.y);
			SetColor(kSelectedColor);
		}
	} else {
		if (!selected)
			SetColor(kHoverColor);
		DrawFrameBand(kBandThickness, boxScale.x, boxScale.y);
		SetColor(kSelectedColor);
	}

	if (selected && unitSquare) {
		// DrawHandleSquare draws from the loaded buffer and needs the box still on the matrix to
		// place the corners and side middles.
		gs_load_vertexbuffer(unitSquare);
		for (const vec2 &p :
		     {vec2{{{0.0f, 0.0f}}}, vec2{{{0.0f, 1.0f}}}, vec2{{{1.0f, 0.0f}}},
		      vec2{{{1.0f, 1.0f}}}, vec2{{{0.5f, 0.0f}}}, vec2{{{0.0f, 0.5f}}},
		      vec2{{{0.5f, 1.0f}}}, vec2{{{1.0f, 0.5f}}}})
			DrawHandleSquare(p.x, p.y);
	}
	gs_matrix_pop();
}
