/* Shared by the source list tests against the studio harness: a fresh harness (and core)
 * per test, its source list, the rows by source name and a short wait for queued slots.
 * The harness scene lists, topmost first:
 *   Empty Bounded Group GroupB GroupA Picture Upper Lower Background */
#pragma once

#include "harness-test.h"
#include "source-tree-item.h"
#include "source-tree.h"
#include "source-list-rules.h"

#include <string>

class SourceListTest : public ::testing::Test
{
      protected:
	void SetUp() override
	{
		ASSERT_TRUE(harnesstest::StartHarness());
		tree = harnesstest::Harness().sources;
		ASSERT_NE(tree, nullptr);
		Settle();
	}
	void TearDown() override { harnesstest::StopHarness(); }

	static void Settle() { harnesstest::Pump(60); }

	zub_scene_t *Scene() const { return harnesstest::Harness().Scene(); }
	zub_sceneitem_t *Item(const char *name) const { return harnesstest::Harness().Item(name); }
	SourceTreeModel *Model() const { return tree->GetStm(); }

	/* The rows' source names, topmost first, space-separated. */
	std::string Rows() const
	{
		std::string out;
		for (zub_sceneitem_t *item : Model()->RowItems())
			out += std::string(out.empty() ? "" : " ") +
			       zub_source_get_name(zub_sceneitem_get_source(item));
		return out;
	}

	SourceTreeItem *Row(const char *name) const
	{
		const int row = Model()->RowOf(Item(name));
		return row < 0 ? nullptr : tree->RowWidget(row);
	}

	void SelectRows(std::initializer_list<const char *> names)
	{
		tree->clearSelection();
		for (const char *name : names)
			tree->selectionModel()->select(
			    Model()->index(Model()->RowOf(Item(name)), 0),
			    QItemSelectionModel::Select);
	}

	SourceTree *tree = nullptr;
};

inline const char *kInitialRows =
    "Empty Bounded Group GroupB GroupA Picture Upper Lower Background";
