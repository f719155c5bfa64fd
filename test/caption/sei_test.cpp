/* Caption payloads and SEI NAL units: the HELLO caption byte for byte, record limits,
 * character handling, emulation prevention and the size bound. */
#include "caption/caption-expect.h"
#include "caption/cc608.h"
#include "caption/sei-builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using bytes = std::vector<uint8_t>;

namespace
{

/* A list that frees its payloads. */
struct owned_list {
	sei_builder list;
	owned_list() { sei_builder_reset(&list); }
	~owned_list() { sei_builder_clear(&list); }
};

/* Writes the list into a buffer of exactly the size bound, with guard bytes after it. */
bytes write_nal(const sei_builder &list)
{
	size_t bound = sei_builder_size_bound(&list);
	bytes buf(bound + 16, 0xEE);
	size_t n = sei_builder_write(&list, buf.data());
	EXPECT_LE(n, bound) << "the NAL unit outgrew its size bound";
	for (size_t i = bound; i < buf.size(); i++)
		EXPECT_EQ(0xEE, buf[i]) << "written past the bound at " << i;
	buf.resize(std::min(n, bound));
	return buf;
}

std::vector<uint16_t> caption_words(const std::string &text)
{
	caption_grid grid;
	caption_grid_fill_text(&grid, text.c_str());
	owned_list l;
	sei_builder_from_grid(&l.list, &grid);
	return expect::words_of(l.list);
}

/* The words of a one-row caption at row 0: opening, preamble, the given words, closing. */
std::vector<uint16_t> framed(std::vector<uint16_t> row_words, uint16_t pac = 0)
{
	std::vector<uint16_t> w = {expect::command(0x142E), expect::command(0x1420),
				   pac ? pac : expect::preamble(0, 0)};
	w.insert(w.end(), row_words.begin(), row_words.end());
	w.push_back(expect::command(0x142F));
	w.push_back(expect::command(0x142F));
	return w;
}

/* No 00 00 00, 00 00 01 or 00 00 02 anywhere in a NAL unit's body. */
bool free_of_start_codes(const bytes &nal)
{
	for (size_t i = 1; i + 2 < nal.size(); i++) {
		if (nal[i] == 0 && nal[i + 1] == 0 && nal[i + 2] <= 2)
			return false;
	}
	return true;
}

} // namespace

TEST(CaptionSei, HelloGivesTheExpectedBytes)
{
	caption_grid grid;
	caption_grid_fill_text(&grid, "HELLO");
	owned_list l;
	sei_builder_from_grid(&l.list, &grid);
	ASSERT_EQ(1u, expect::payload_count(l.list));

	/* Worked out from the rules: erase, resume, row 1 column 0, HE, LL, O alone, end of
	 * caption twice. */
	std::vector<uint16_t> words =
	    framed({expect::pair('H', 'E'), expect::pair('L', 'L'), expect::single('O')});
	bytes payload = {0xB5, 0x00, 0x31, 'G', 'A', '9', '4', 0x03, uint8_t(0x40 | words.size()),
			 0xFF};
	for (uint16_t w : words)
		payload.insert(payload.end(), {0xFC, uint8_t(w >> 8), uint8_t(w)});
	payload.push_back(0xFF);

	/* And the same as literal bytes. */
	const bytes literal = {0xB5, 0x00, 0x31, 0x47, 0x41, 0x39, 0x34, 0x03, 0x48,
			       0xFF, 0xFC, 0x94, 0xAE, 0xFC, 0x94, 0x20, 0xFC, 0x91,
			       0x40, 0xFC, 0xC8, 0x45, 0xFC, 0x4C, 0x4C, 0xFC, 0x4F,
			       0x80, 0xFC, 0x94, 0x2F, 0xFC, 0x94, 0x2F, 0xFF};
	EXPECT_EQ(literal, payload);
	EXPECT_EQ(literal, bytes(l.list.head->data, l.list.head->data + l.list.head->size));

	bytes nal = {0x06, 0x04, 0x23};
	nal.insert(nal.end(), literal.begin(), literal.end());
	nal.push_back(0x80);
	EXPECT_EQ(nal, write_nal(l.list));
}

TEST(CaptionSei, CharactersBecomeTheRightWords)
{
	const uint16_t space = expect::single(' ');
	const uint16_t resume = expect::command(0x1420);
	const uint16_t reg = expect::command(0x1130);     /* ® */
	const uint16_t a_acute = expect::command(0x1220); /* Á */
	struct {
		const char *name;
		std::string text;
		std::vector<uint16_t> row_words;
	} cases[] = {
	    {"even count pairs up", "HI", {expect::pair('H', 'I')}},
	    {"basic set letters outside ASCII pair up", "éa", {expect::word(0x5C, 'a')}},
	    {"special after a held letter: letter alone, then resume",
	     "A®",
	     {expect::single('A'), reg, resume}},
	    {"special alone", "®", {reg, resume}},
	    {"extended after a held letter takes a space to replace",
	     "AÁ",
	     {expect::pair('A', ' '), a_acute}},
	    {"extended first: a space before it", "ÁB", {space, a_acute, expect::single('B')}},
	    {"ASCII apostrophe is extended", "'", {space, expect::command(0x1229)}},
	};
	for (const auto &c : cases)
		EXPECT_EQ(framed(c.row_words), caption_words(c.text)) << c.name;
}

TEST(CaptionSei, RowsAndColumnsGetTheirPreambles)
{
	/* Two rows. */
	std::vector<uint16_t> two_rows = {expect::command(0x142E), expect::command(0x1420),
					  expect::preamble(0, 0),  expect::single('A'),
					  expect::preamble(1, 0),  expect::pair('B', 'C'),
					  expect::command(0x142F), expect::command(0x142F)};
	EXPECT_EQ(two_rows, caption_words("A\nBC"));

	/* Unencodable characters in front move the row's start: indent 4 and tab offset 1. */
	EXPECT_EQ(framed({expect::command(0x1721), expect::pair('A', 'B')},
			 expect::preamble(0, 0x10 | 1 << 1)),
		  caption_words("\u20AC\u20AC\u20AC\u20AC\u20AC"
				"AB"));
	/* The row stops at the first empty cell. */
	EXPECT_EQ(framed({expect::pair('A', 'B')}), caption_words("AB\u20AC"
								  "CD"));
}

/* Cells with a style: a coloured first cell takes a style preamble; a style change
 * inside a row sends the held character first, then the mid-row code. */
TEST(CaptionSei, StyledCellsUseStylePreamblesAndMidRowCodes)
{
	caption_grid grid;
	caption_grid_reset(&grid);
	auto put = [&](int col, const char *ch, int style, bool ul) {
		caption_cell &cell = grid.displayed[0][col];
		strcpy(cell.ch, ch);
		cell.style = style & 7;
		cell.underline = ul;
	};
	put(0, "A", 7, true); /* italics, underlined */
	put(1, "B", 7, true);
	put(2, "C", 0, false);
	put(3, "D", 1, false);
	put(4, "E", 1, false);

	owned_list l;
	sei_builder_from_grid(&l.list, &grid);
	std::vector<uint16_t> expected = {
	    expect::command(0x142E),  expect::command(0x1420),  expect::preamble(0, 7 << 1 | 1),
	    expect::pair('A', 'B'),   expect::word(0x11, 0x20), /* white */
	    expect::single('C'),      /* held C goes out before the style changes */
	    expect::word(0x11, 0x22), /* green */
	    expect::pair('D', 'E'),   expect::command(0x142F),  expect::command(0x142F)};
	EXPECT_EQ(expected, expect::words_of(l.list));
}

TEST(CaptionSei, RecordsHoldAtMost31Entries)
{
	cc_record record;
	cc_record_reset(&record);
	for (int i = 0; i < 31; i++)
		EXPECT_TRUE(cc_record_push(&record, true, 0, uint16_t(0x4141 + i)));
	EXPECT_FALSE(cc_record_push(&record, true, 0, 0x4242));
	EXPECT_EQ(31, record.cc_count);
	uint8_t out[CC_RECORD_MAX_BYTES + 8];
	memset(out, 0xEE, sizeof(out));
	EXPECT_EQ(size_t(CC_RECORD_MAX_BYTES), cc_record_write(&record, out));
	EXPECT_EQ(0x40 | 31, out[8]);
	EXPECT_EQ(0xFF, out[CC_RECORD_MAX_BYTES - 1]);
	EXPECT_EQ(0xEE, out[CC_RECORD_MAX_BYTES]);

	/* Pushed words: the 32nd entry opens a new payload that starts with resume twice. */
	owned_list l;
	cc_record_reset(&record);
	std::vector<uint16_t> pushed;
	for (int i = 0; i < 30; i++) {
		uint16_t w = expect::pair('A' + i % 26, 'a');
		pushed.push_back(w);
		sei_builder_push_608(&l.list, &record, w);
	}
	ASSERT_EQ(1u, expect::payload_count(l.list));
	EXPECT_EQ(31, l.list.head->data[8] & 0x1F);
	sei_builder_push_608(&l.list, &record, 0);
	ASSERT_EQ(2u, expect::payload_count(l.list));

	const uint16_t resume = expect::command(0x1420), end = expect::command(0x142F);
	std::vector<uint16_t> expected = {resume, resume};
	expected.insert(expected.end(), pushed.begin(), pushed.begin() + 29);
	expected.insert(expected.end(), {resume, resume, pushed[29], end, end});
	EXPECT_EQ(expected, expect::words_of(l.list));
	EXPECT_EQ(0, record.cc_count); /* flushed and reset */
}

TEST(CaptionSei, EmulationPreventionKeepsStartCodesOut)
{
	struct {
		const char *name;
		bytes payload;
		bytes written;
	} cases[] = {
	    {"00 00 01", {0x00, 0x00, 0x01}, {0x00, 0x00, 0x03, 0x01}},
	    {"00 00 00", {0x00, 0x00, 0x00}, {0x00, 0x00, 0x03, 0x00}},
	    {"00 00 03", {0x00, 0x00, 0x03}, {0x00, 0x00, 0x03, 0x03}},
	    {"00 00 04 is left alone", {0x00, 0x00, 0x04}, {0x00, 0x00, 0x04}},
	    {"two in a row",
	     {0x00, 0x00, 0x01, 0x00, 0x00, 0x02},
	     {0x00, 0x00, 0x03, 0x01, 0x00, 0x00, 0x03, 0x02}},
	    {"trailing zeros before the stop bit", {0x11, 0x00, 0x00}, {0x11, 0x00, 0x00}},
	    {"five zeros", bytes(5, 0), {0, 0, 3, 0, 0, 3, 0}},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		owned_list l;
		sei_builder_add(&l.list, sei_payload_new(5, c.payload.data(), c.payload.size()));
		bytes nal = {0x06, 0x05, uint8_t(c.payload.size())};
		nal.insert(nal.end(), c.written.begin(), c.written.end());
		nal.push_back(0x80);
		EXPECT_EQ(nal, write_nal(l.list));
	}
}

/* Zeros at the end of one payload and a small type byte of the next would form a start
 * code; the escaping runs over the whole unit, not payload by payload. */
TEST(CaptionSei, EmulationPreventionSpansPayloadBoundaries)
{
	owned_list l;
	const uint8_t first[] = {0x42, 0x00, 0x00};
	const uint8_t second[] = {0x42};
	sei_builder_add(&l.list, sei_payload_new(4, first, sizeof(first)));
	sei_builder_add(&l.list, sei_payload_new(1, second, sizeof(second)));
	const bytes expected = {0x06, 0x04, 0x03, 0x42, 0x00, 0x00, 0x03, 0x01, 0x01, 0x42, 0x80};
	EXPECT_EQ(expected, write_nal(l.list));
}

TEST(CaptionSei, TypeAndSizeAreWrittenIn255Steps)
{
	struct {
		int type;
		size_t size;
		bytes head; /* header byte, type bytes, size bytes */
	} cases[] = {
	    {4, 254, {0x06, 0x04, 0xFE}},
	    {4, 255, {0x06, 0x04, 0xFF, 0x00}},
	    {300, 600, {0x06, 0xFF, 0x2D, 0xFF, 0xFF, 0x5A}},
	};
	for (const auto &c : cases) {
		owned_list l;
		sei_builder_add(&l.list, sei_payload_new(c.type, nullptr, c.size));
		/* Zero-filled, so the body is escaped all the way through. */
		bytes nal = write_nal(l.list);
		ASSERT_GE(nal.size(), c.head.size());
		EXPECT_EQ(c.head, bytes(nal.begin(), nal.begin() + long(c.head.size())))
		    << c.type << "/" << c.size;
		EXPECT_EQ(0x80, nal.back());
	}
}

/* Worst-case payloads (all zero bytes) still fit in the bound: a third more than the
 * payload is not enough, half as much again is. */
TEST(CaptionSei, SizeBoundCoversWorstCaseEscaping)
{
	for (size_t size : {1, 2, 3, 4, 35, 104, 254, 255, 256, 1000}) {
		for (int payloads : {1, 3}) {
			SCOPED_TRACE(std::to_string(size) + " x " + std::to_string(payloads));
			owned_list l;
			for (int i = 0; i < payloads; i++)
				sei_builder_add(&l.list,
						sei_payload_new(i == 1 ? 0 : 4, nullptr, size));
			bytes nal = write_nal(l.list);
			ASSERT_FALSE(nal.empty());
			EXPECT_TRUE(free_of_start_codes(nal));
		}
	}
	/* 255 zero bytes take 127 escape bytes. */
	owned_list l;
	sei_builder_add(&l.list, sei_payload_new(4, nullptr, 255));
	EXPECT_EQ(1u + 1 + 2 + 255 + 127 + 1, write_nal(l.list).size());
}

TEST(CaptionSei, EmptyListsAndEmptyPayloadsWriteNothing)
{
	owned_list l;
	uint8_t out[8] = {0xEE};
	EXPECT_EQ(0u, sei_builder_size_bound(&l.list));
	EXPECT_EQ(0u, sei_builder_write(&l.list, out));
	EXPECT_EQ(0xEE, out[0]);

	sei_builder_add(&l.list, sei_payload_new(4, nullptr, 0));
	EXPECT_EQ(0u, sei_builder_write(&l.list, out));
	EXPECT_EQ(0xEE, out[0]);

	sei_builder_add(&l.list, nullptr); /* ignored */
	EXPECT_EQ(1u, expect::payload_count(l.list));
	EXPECT_EQ(nullptr, sei_payload_new(-1, nullptr, 4));
}
