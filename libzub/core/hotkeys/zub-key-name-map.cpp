/* The prefix tree from key names to key codes. */
#include "zub-key-name-map.h"
#include "zub-hotkey.h"

#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

struct name_node;

struct name_edge {
	std::string label;
	std::unique_ptr<name_node> child;
};

struct name_node {
	bool leaf = false;
	int code = 0;
	std::vector<name_edge> edges;
};

struct zub_key_name_map {
	name_node root;
};

namespace
{

std::unique_ptr<name_node> make_leaf(int code)
{
	auto leaf = std::make_unique<name_node>();
	leaf->leaf = true;
	leaf->code = code;
	return leaf;
}

size_t common_prefix(std::string_view a, std::string_view b)
{
	size_t n = 0;
	while (n < a.size() && n < b.size() && a[n] == b[n])
		n++;
	return n;
}

/* The edge of node whose label starts with the same byte as rest, and the length of
 * their common part; null when there is none. */
name_edge *matching_edge(name_node *node, std::string_view rest, size_t *common)
{
	for (name_edge &edge : node->edges) {
		*common = common_prefix(edge.label, rest);
		if (*common)
			return &edge;
	}
	return nullptr;
}

void insert(name_node *node, std::string_view rest, int code)
{
	for (;;) {
		if (rest.empty()) {
			for (const name_edge &edge : node->edges)
				if (edge.label.empty())
					return;
			node->edges.push_back({"", make_leaf(code)});
			return;
		}

		size_t common = 0;
		name_edge *edge = matching_edge(node, rest, &common);
		if (!edge) {
			node->edges.push_back({std::string(rest), make_leaf(code)});
			return;
		}

		if (common < edge->label.size()) {
			/* Split at the first differing byte: the shared part leads to a new
			 * inner node holding the old remainder and the new one. */
			auto inner = std::make_unique<name_node>();
			inner->edges.push_back(
			    {edge->label.substr(common), std::move(edge->child)});
			inner->edges.push_back({std::string(rest.substr(common)), make_leaf(code)});
			edge->label.resize(common);
			edge->child = std::move(inner);
			return;
		}

		rest.remove_prefix(common);
		if (edge->child->leaf) {
			if (rest.empty())
				return; /* already present */
			/* A name ends here and the new one goes on: the old leaf moves behind
			 * an empty label. */
			auto inner = std::make_unique<name_node>();
			inner->edges.push_back({"", std::move(edge->child)});
			inner->edges.push_back({std::string(rest), make_leaf(code)});
			edge->child = std::move(inner);
			return;
		}
		node = edge->child.get();
	}
}

} // namespace

struct zub_key_name_map *zub_key_name_map_create(void)
{
	return new (std::nothrow) zub_key_name_map();
}

void zub_key_name_map_destroy(struct zub_key_name_map *map)
{
	delete map;
}

bool zub_key_name_map_insert(struct zub_key_name_map *map, const char *name, int code)
{
	if (!map || !name || !*name)
		return false;
	try {
		insert(&map->root, name, code);
		return true;
	} catch (const std::bad_alloc &) {
		return false;
	}
}

struct zub_key_name_map *zub_key_name_map_build(void)
{
	struct zub_key_name_map *map = zub_key_name_map_create();
	for (int code = 0; map && code < ZUB_KEY_LAST_VALUE; code++) {
		if (!zub_key_name_map_insert(map, zub_key_to_name((zub_key_t)code), code)) {
			zub_key_name_map_destroy(map);
			map = nullptr;
		}
	}
	return map;
}

bool zub_key_name_map_find(const struct zub_key_name_map *map, const char *name, int *code)
{
	if (!map || !name || !code)
		return false;

	const name_node *node = &map->root;
	std::string_view rest = name;
	for (;;) {
		const name_edge *next = nullptr;
		size_t common = 0;
		for (const name_edge &edge : node->edges) {
			common = common_prefix(edge.label, rest);
			if (common) {
				next = &edge;
				break;
			}
		}
		if (!next || common < next->label.size())
			return false;

		if (common < rest.size()) {
			rest.remove_prefix(common);
			node = next->child.get();
			continue;
		}

		const name_node *child = next->child.get();
		if (child->leaf) {
			*code = child->code;
			return true;
		}
		for (const name_edge &edge : child->edges) {
			if (edge.label.empty() && edge.child->leaf) {
				*code = edge.child->code;
				return true;
			}
		}
		return false;
	}
}
