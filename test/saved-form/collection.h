/* Scene collections for the saved-form tests, fuzz entry and benchmark: the test source
 * types a collection uses, and loading and saving the "sources" array of a collection
 * document as the main program does. */
#pragma once

#include "zub-source-internal.h"

#include <string>
#include <vector>

/* Type ids besides the scene tests' "test_block" (video) and "test_tone" (audio). */
#define T_MONITORED "test_monitored" /* audio input that monitors by default */
#define T_GAIN "test_gain"           /* audio filter passing audio through */
#define T_WIPE "test_wipe"           /* transition */
#define T_NOTE "test_note"           /* input of version 2 with save and load callbacks */

/* Registers the block and tone types and the types above; call after zub_startup. */
void register_saved_form_types();

/* test_note reports its "file" setting as missing when no such file exists. */

/* Names of the test_note sources whose load callback ran, in order, each followed by
 * "+" when the source named in its "needs" setting existed at that moment, else "-". */
std::vector<std::string> &note_loads();

/* The sources of one loaded collection, held as the main program holds them. */
class Collection
{
      public:
	Collection() = default;
	~Collection() { clear(); }
	Collection(const Collection &) = delete;
	Collection &operator=(const Collection &) = delete;

	/* Loads the "sources" array of a collection document with zub_load_sources and keeps
	 * a reference of every completed source.  False when the text is not JSON. */
	bool load(const char *json);
	/* Drops the references (sources nothing else holds are destroyed). */
	void clear();
	const std::vector<zub_source_t *> &sources() const { return sources_; }

      private:
	std::vector<zub_source_t *> sources_;
};

/* A collection document {"sources": [...]} of every saved source.  The file's source
 * order is the main program's choice; sorting by name makes documents comparable. */
std::string save_collection();
/* The same document made of the given saved source objects. */
std::string collection_json(zub_data_array_t *sources);

/* A JSON text in the settings tree's own form (members sorted), for comparing documents
 * whatever their layout; empty when the text is not JSON. */
std::string canonical_json(const char *json);
