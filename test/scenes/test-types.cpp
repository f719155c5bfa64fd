// The block and tone source types the scene tests place in scenes.
#include "scenes-test.h"

#include "colour-block.h"

namespace
{

/* Left half `left`, right half `right`. */
using Block = ColourBlock;

// Defines two input types for the scene tests: a video block with a size and two colours taken
// from its settings, and an audio tone that holds no real state. The functions are reached only
// through the tables filled in at the end, so registration has to come before a test creates
// either type.
const char *block_name(void *)
{
	return "Block";
}

void block_update(void *data, zub_data_t *settings)
{
	auto *b = static_cast<Block *>(data);
	b->width = (uint32_t)zub_data_get_int(settings, "width");
	b->height = (uint32_t)zub_data_get_int(settings, "height");
	b->left = (uint32_t)zub_data_get_int(settings, "left");
	b->right = (uint32_t)zub_data_get_int(settings, "right");
	// Whole-number division: a width of 11 splits at 5.
	b->split = b->width / 2;
}

void *block_create(zub_data_t *settings, zub_source_t *)
{
	auto *b = new Block;
	// Applied here so that the size is already set when creation returns.
	block_update(b, settings);
	return b;
}

void block_destroy(void *data)
{
	auto *b = static_cast<Block *>(data);
	colour_block_release(b);
	delete b;
}

uint32_t block_width(void *data)
{
	return static_cast<Block *>(data)->width;
}

uint32_t block_height(void *data)
{
	return static_cast<Block *>(data)->height;
}

void block_render(void *data, gs_effect_t *effect)
{
	colour_block_draw(static_cast<Block *>(data), effect);
}

const char *tone_name(void *)
{
	return "Tone";
}

void *tone_create(zub_data_t *, zub_source_t *)
{
	// The int only provides a non-null data pointer for tone_destroy to free.
	return new int(0);
}

void tone_destroy(void *data)
{
	delete static_cast<int *>(data);
}

} // namespace

void register_scene_test_types()
{
	struct zub_source_info block = {};
	block.id = T_BLOCK;
	block.type = ZUB_SOURCE_TYPE_INPUT;
	block.output_flags = ZUB_SOURCE_VIDEO;
	block.get_name = block_name;
	block.create = block_create;
	block.destroy = block_destroy;
	block.update = block_update;
	block.get_width = block_width;
	block.get_height = block_height;
	block.video_render = block_render;
	zub_register_source(&block);

	struct zub_source_info tone = {};
	tone.id = T_TONE;
	tone.type = ZUB_SOURCE_TYPE_INPUT;
	// Audio without video, which makes items of this type queue their visibility changes.
	tone.output_flags = ZUB_SOURCE_AUDIO;
	tone.get_name = tone_name;
	tone.create = tone_create;
	tone.destroy = tone_destroy;
	zub_register_source(&tone);
}
