// Items added, moved, reordered, shown and removed from other threads while a scene is
// ticked and rendered; meant to run under ThreadSanitizer as well.
#include "scenes-test.h"

#include <atomic>
#include <thread>

TEST_F(ScenesTest, ItemsChangeOnOtherThreadsWhileTheSceneRenders)
{
	zub_scene_t *scene = zub_scene_create("canvas");
	zub_sceneitem_t *group = zub_scene_add_group(scene, "g");
	zub_sceneitem_t *member = add_block(scene, "member", 10, 10);
	zub_sceneitem_group_add_item(group, member);
	std::atomic<bool> stop{false};
	std::atomic<int> frames{0};

	std::thread renderer([&] {
		while (!stop.load()) {
			zub_source_video_tick(scene->source, 0.016f);
			zub_source_video_render(scene->source);
			frames++;
		}
	});

	const int workers = 3, rounds = 200;
	std::vector<std::thread> threads;
	for (int w = 0; w < workers; w++) {
		threads.emplace_back([&, w] {
			for (int i = 0; i < rounds; i++) {
				std::string name =
				    "w" + std::to_string(w) + "_" + std::to_string(i);
				zub_source_t *source = block(name.c_str(), 10 + i % 7, 10);
				zub_sceneitem_t *item = zub_scene_add(scene, source);
				zub_sceneitem_addref(item);
				struct vec2 pos;
				vec2_set(&pos, (float)i, (float)w);
				zub_sceneitem_set_pos(item, &pos);
				zub_sceneitem_set_rot(item, (float)i);
				zub_sceneitem_set_order(item, ZUB_MOVE_TO_BOTTOM);
				zub_sceneitem_set_visible(item, i % 2 == 0);
				zub_sceneitem_set_pos(member, &pos);
				if (i % 3 == 0)
					zub_source_remove(source);
				else
					zub_sceneitem_remove(item);
				zub_sceneitem_release(item);
				zub_source_release(source);
			}
		});
	}
	for (std::thread &t : threads)
		t.join();
	while (frames.load() < 2)
		std::this_thread::yield();
	stop = true;
	renderer.join();

	/* Every item whose source was removed is gone after one more pass. */
	zub_scene_prune_sources(scene);
	EXPECT_EQ(names(scene), std::vector<std::string>{"g"});
	EXPECT_EQ(names(zub_sceneitem_group_get_scene(group)), std::vector<std::string>{"member"});
	zub_scene_release(scene);
}
