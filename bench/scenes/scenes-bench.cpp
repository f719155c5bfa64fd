// Scene figures: the per-frame CPU cost of a scene whose 200 items all need their
// transform recomputed, and of a scene with 20 groups nested one inside the next (10
// items each, every group resized each frame), each timed next to a peer doing the same
// matrix compositions (and bounding boxes) with plain float code in the same run.  The
// frames are ticked and rendered without a graphics context, so only the core's own work
// is measured.  Prints both times and the ratio ours / peer.
#include "zub-scene-internal.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

const int kItems = 200;
const int kGroups = 20;
const int kPerGroup = 10;
const int kFrames = 2000;

const char *type_name(void *)
{
	return "bench";
}

void *create(zub_data_t *, zub_source_t *)
{
	static int instance;
	return &instance;
}

void destroy(void *) {}

uint32_t width(void *)
{
	return 320;
}

uint32_t height(void *)
{
	return 180;
}

void register_types()
{
	zub_source_info info = {};
	info.id = "bench_block";
	info.type = ZUB_SOURCE_TYPE_INPUT;
	info.output_flags = ZUB_SOURCE_VIDEO;
	info.get_name = type_name;
	info.create = create;
	info.destroy = destroy;
	info.get_width = width;
	info.get_height = height;
	zub_register_source(&info);
}

zub_sceneitem_t *add_block(zub_scene_t *scene, int i)
{
	zub_source_t *source = zub_source_create("bench_block", nullptr, nullptr, nullptr);
	zub_sceneitem_t *item = zub_scene_add(scene, source);
	zub_source_release(source);
	struct zub_transform_info info = {};
	vec2_set(&info.pos, (float)(i * 7 % 1900), (float)(i * 13 % 1000));
	vec2_set(&info.scale, 0.5f + (float)(i % 5) * 0.1f, 0.75f);
	info.rot = (float)(i % 360);
	info.alignment = (uint32_t)(i % 16) & (ZUB_ALIGN_LEFT | ZUB_ALIGN_TOP | ZUB_ALIGN_BOTTOM);
	zub_sceneitem_set_info(item, &info);
	return item;
}

/* One frame as the graphics thread runs it, every item marked changed first. */
double frame_cost(zub_scene_t *scene, const std::vector<zub_sceneitem_t *> &items,
		  const std::vector<zub_sceneitem_t *> &groups)
{
	auto start = Clock::now();
	for (int f = 0; f < kFrames; f++) {
		for (zub_sceneitem_t *item : items)
			__atomic_store_n(&item->update_transform, true, __ATOMIC_RELEASE);
		for (zub_sceneitem_t *group : groups)
			__atomic_store_n(&group->update_group_resize, true, __ATOMIC_RELEASE);
		zub_source_video_tick(scene->source, 0.016f);
		zub_source_video_render(scene->source);
	}
	return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / kFrames;
}

/* The peer: a row-vector 4x4 float matrix built from scale, translate, rotate and
 * translate, as many times as the scene recomputes items, plus the bounding boxes. */
struct M4 {
	float m[16];
};

M4 mul(const M4 &a, const M4 &b)
{
	M4 r;
	for (int i = 0; i < 4; i++)
		for (int j = 0; j < 4; j++)
			r.m[i * 4 + j] =
			    a.m[i * 4 + 0] * b.m[0 * 4 + j] + a.m[i * 4 + 1] * b.m[1 * 4 + j] +
			    a.m[i * 4 + 2] * b.m[2 * 4 + j] + a.m[i * 4 + 3] * b.m[3 * 4 + j];
	return r;
}

M4 compose(float sx, float sy, float ox, float oy, float rot, float px, float py)
{
	M4 s = {{sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
	M4 t = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -ox, -oy, 0, 1}};
	float c = std::cos(rot), n = std::sin(rot);
	M4 r = {{c, n, 0, 0, -n, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
	M4 p = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, px, py, 0, 1}};
	return mul(mul(mul(s, t), r), p);
}

volatile float sink;

double peer_cost(int compositions, int boxes)
{
	auto start = Clock::now();
	for (int f = 0; f < kFrames; f++) {
		float acc = 0;
		std::vector<M4> made;
		made.reserve(compositions * 2);
		for (int i = 0; i < compositions; i++) {
			/* The draw transform and the box transform of one item. */
			made.push_back(
			    compose(0.5f, 0.75f, 3.0f, 4.0f, (float)i * 0.01f, (float)i, 2.0f));
			made.push_back(
			    compose(160.0f, 135.0f, 1.0f, 0.0f, (float)i * 0.01f, (float)i, 2.0f));
		}
		for (int b = 0; b < boxes; b++) {
			float minx = 3.4e38f, miny = 3.4e38f, maxx = -3.4e38f, maxy = -3.4e38f;
			for (int k = 0; k < kPerGroup; k++) {
				const M4 &m =
				    made[(size_t)((b * kPerGroup + k) * 2 + 1) % made.size()];
				for (int corner = 0; corner < 4; corner++) {
					float x = (float)(corner & 1), y = (float)(corner >> 1);
					float tx = x * m.m[0] + y * m.m[4] + m.m[12];
					float ty = x * m.m[1] + y * m.m[5] + m.m[13];
					minx = std::fmin(minx, tx);
					miny = std::fmin(miny, ty);
					maxx = std::fmax(maxx, tx);
					maxy = std::fmax(maxy, ty);
				}
			}
			acc += maxx - minx + maxy - miny;
		}
		for (const M4 &m : made)
			acc += m.m[12];
		sink = acc;
	}
	return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / kFrames;
}

void report(const char *what, double ours, double peer)
{
	std::printf("%-40s ours %8.2f us/frame   peer %8.2f us/frame   ratio %.2f\n", what, ours,
		    peer, ours / peer);
}

} // namespace

int main()
{
	base_set_log_handler([](int, const char *, va_list, void *) {}, nullptr);
	if (!zub_startup("en-US", nullptr, nullptr))
		return 1;
	register_types();
	zub->video.base_width = 1920;
	zub->video.base_height = 1080;

	zub_scene_t *flat = zub_scene_create("flat");
	std::vector<zub_sceneitem_t *> flat_items;
	for (int i = 0; i < kItems; i++)
		flat_items.push_back(add_block(flat, i));
	double ours = frame_cost(flat, flat_items, {});
	double peer = peer_cost(kItems, 0);
	report("200 items, all transforms recomputed", ours, peer);

	zub_scene_t *nested = zub_scene_create("nested");
	std::vector<zub_sceneitem_t *> members, groups;
	zub_scene_t *holder = nested;
	for (int g = 0; g < kGroups; g++) {
		zub_sceneitem_t *group = zub_scene_add_group(holder, nullptr);
		groups.push_back(group);
		holder = zub_sceneitem_group_get_scene(group);
		for (int i = 0; i < kPerGroup; i++)
			members.push_back(add_block(holder, g * kPerGroup + i));
	}
	ours = frame_cost(nested, members, groups);
	peer = peer_cost(kGroups * kPerGroup + kGroups, kGroups);
	report("20 nested groups of 10 items", ours, peer);

	zub_scene_release(nested);
	zub_scene_release(flat);
	zub_shutdown();
	return 0;
}
