/* The fixed vocabulary of composer nodes that the effect engine knows: beauty, reshape and
 * make-up nodes with their ids, resource names (relative to the composer folder) and keys.
 * The command writer forms node paths as the composer folder, "/" and a resource name. */
#pragma once

#include <cstdint>
#include <map>
#include <string>

struct ComposerNodeInfo {
	uint32_t type = 0;
	uint32_t id = 0;
	std::string resource; /* relative to the composer folder */
	std::string key;
	float intensity = 0.0f;
	bool enabled = false;
};

using ComposerNodeRegistry = std::map<uint32_t, ComposerNodeInfo>;

/* Node types of the three groups. */
constexpr uint32_t COMPOSER_NODE_BEAUTY = 0x10000;
constexpr uint32_t COMPOSER_NODE_RESHAPE = 0x20000;
constexpr uint32_t COMPOSER_NODE_MAKEUP = 0x60000;

/* Adds the beauty nodes (resource beauty_resource), then the reshape and the make-up
 * nodes; an id already present keeps its entry. */
void composer_nodes_register(ComposerNodeRegistry &registry, const std::string &beauty_resource);
