/* The DeckLink captions dialog through the recording main window: the list of caption
 * sources with the stored one current, the choice moving the forwarding callback, the
 * "decklink_captions" object saved and loaded, and, end to end, a simulated card's
 * captions in the window's stream to nginx-rtmp as ffmpeg's caption decoder reads them,
 * with the packets of a stopped stream dropped. */
/* Before Qt: the core's internal records have members named like Qt's keywords. */
#include "zub-output-internal.h"

#include "dialogs-fixture.h"

#include "../decklink/caption-packet.h"
#include "caption-reader.h"
#include "nginx-rtmp.h"

#include "caption/sei-builder.h"
#include "zub-source-audio.h"
#include "zub-source-object.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QTimer>

namespace
{

const std::vector<std::string> kModules = {
    "picture-sources", "decklink",    "decklink-caption-panel", "stream-outputs", "stream-services",
    "x264-encoder",    "ffmpeg-media"};
const uint32_t red = 0xFF0000FF; /* 0xAABBGGRR */

/* The caption triplets of a pop-on caption showing text, as the core's caption encoder
 * makes them for a stream: the entries of its caption records. */
std::vector<uint8_t> caption_triplets(const char *text)
{
	auto grid = std::make_unique<caption_grid>();
	caption_grid_reset(grid.get());
	caption_grid_fill_text(grid.get(), text);
	sei_builder list;
	sei_builder_reset(&list);
	sei_builder_from_grid(&list, grid.get());
	std::vector<uint8_t> triplets;
	for (const sei_payload *p = list.head; p; p = p->next) {
		/* Ten header bytes, the ninth ending in the entry count, then the entries. */
		const size_t count = p->data[8] & 0x1f;
		triplets.insert(triplets.end(), p->data + 10, p->data + 10 + 3 * count);
	}
	sei_builder_clear(&list);
	return triplets;
}

/* The combo box's items. */
std::vector<std::string> items(QComboBox *box)
{
	std::vector<std::string> out;
	for (int i = 0; i < box->count(); i++)
		out.push_back(box->itemText(i).toStdString());
	return out;
}

} // namespace

class CaptionPanelTest : public DialogsTest
{
      protected:
	void SetUp() override
	{
		fps = 30;
		/* Card 1 captures from a card of its own, one frame at a time. */
		DeckLinkSimDevice d;
		d.persistent_id = 61;
		d.input_modes = {mode_180p60()};
		card = decklink_sim_plug(d);
		decklink_sim_settle();
		decklink_sim_set_stepped(card, true);
		Start(kModules);
		zub_data_t *capture = zub_data_create_from_json(
		    "{\"device_hash\": \"61_DeckLink Mini Recorder\", \"mode_id\": 1}");
		card1 = zub_source_create("decklink-input", "Card 1", capture, nullptr);
		zub_data_release(capture);
		zub_data_t *settings = zub_data_create();
		card2 = zub_source_create("decklink-input", "Card 2", settings, nullptr);
		plain = zub_source_create("color_source", "Plain", settings, nullptr);
		zub_data_release(settings);
	}
	void TearDown() override
	{
		zub_source_release(card1);
		zub_source_release(card2);
		zub_source_release(plain);
		DialogsTest::TearDown();
	}
	/* Opens the dialog; answer sees its source box while it runs, then it is accepted. */
	void OpenDialog(const std::function<void(QComboBox *)> &answer)
	{
		bool answered = false;
		QTimer::singleShot(0, [&] {
			QWidget *dialog = QApplication::activeModalWidget();
			ASSERT_NE(dialog, nullptr);
			auto *box = dialog->findChild<QComboBox *>("source");
			EXPECT_NE(box, nullptr);
			if (box)
				answer(box);
			answered = true;
			static_cast<QDialog *>(dialog)->accept();
		});
		main->actions.at("Decklink Captions")->trigger();
		EXPECT_TRUE(answered);
	}
	/* How many times a packet from source asked for the streaming output. */
	int Forwarded(zub_source_t *source)
	{
		const uint8_t triplet[3] = {0xFC, 0x94, 0x20};
		struct zub_source_cea708 captions = {triplet, 1, 0};
		const int before = main->streaming_asked;
		zub_source_output_cea708(source, &captions);
		return main->streaming_asked - before;
	}
	std::string Saved()
	{
		zub_data_t *settings = zub_data_create();
		main->save_or_load(settings, true);
		zub_data_t *obj = zub_data_get_obj(settings, "decklink_captions");
		std::string name = obj ? zub_data_get_string(obj, "source") : "<none>";
		zub_data_release(obj);
		zub_data_release(settings);
		return name;
	}

	/* The card's next frame carries a caption packet showing text. */
	void CardCaption(const char *text)
	{
		DeckLinkSimSignal signal;
		signal.ancillary = {
		    {0x61, 0x01, caption_packet(caption_triplets(text), false, true)}};
		decklink_sim_set_signal(card, signal);
		ASSERT_TRUE(decklink_sim_step(card, 1));
	}
	/* Streams under the key until the output has sent frames more video frames, the
	 * card's captions of the frame before the start included; the stream then stops. */
	void Stream(const std::string &key, const char *caption, int frames)
	{
		main->stream_to(nginx.url(), key);
		main->zub_frontend_streaming_start();
		ASSERT_TRUE(process_events_until(
		    [&] { return main->zub_frontend_streaming_active(); }, 10000));
		zub_output_t *output = main->zub_frontend_get_streaming_output();
		if (caption)
			CardCaption(caption);
		const int until = zub_output_get_total_frames(output) + frames;
		EXPECT_TRUE(process_events_until(
		    [&] { return zub_output_get_total_frames(output) >= until; }, 20000));
		zub_output_release(output);
		main->zub_frontend_streaming_stop();
		ASSERT_TRUE(process_events_until(
		    [&] { return !main->zub_frontend_streaming_active(); }, 10000));
	}

	int card = 0;
	NginxRtmp nginx;
	zub_source_t *card1 = nullptr, *card2 = nullptr, *plain = nullptr;
};

TEST_F(CaptionPanelTest, ListsCaptionSourcesAndMovesTheCallbackOnlyOnAChoice)
{
	ASSERT_EQ(main->actions.count("Decklink Captions"), 1u);
	/* The empty item, then the caption sources in the core's enumeration order. */
	std::vector<std::string> expected = {""};
	zub_enum_sources(
	    [](void *param, zub_source_t *s) {
		    if (zub_source_get_output_flags(s) & ZUB_SOURCE_CEA_708)
			    static_cast<std::vector<std::string> *>(param)->push_back(
				zub_source_get_name(s));
		    return true;
	    },
	    &expected);
	ASSERT_EQ(expected.size(), 3u);
	OpenDialog([&](QComboBox *box) {
		EXPECT_EQ(items(box), expected);
		EXPECT_EQ(box->currentIndex(), 0);
		box->setCurrentText("Card 2");
	});
	EXPECT_EQ(Forwarded(card2), 1);
	EXPECT_EQ(Forwarded(card1), 0);
	EXPECT_EQ(Saved(), "Card 2");

	/* Opened again: the stored source is current, and closing moves nothing. */
	OpenDialog([](QComboBox *box) { EXPECT_EQ(box->currentText(), "Card 2"); });
	EXPECT_EQ(Forwarded(card2), 1);

	/* The empty item detaches. */
	OpenDialog([](QComboBox *box) { box->setCurrentIndex(0); });
	EXPECT_EQ(Forwarded(card2), 0);
	EXPECT_EQ(Saved(), "");
}

TEST_F(CaptionPanelTest, SavedChoiceLoadsAndAttachesWhenTheSourceExists)
{
	OpenDialog([](QComboBox *box) { box->setCurrentText("Card 1"); });
	EXPECT_EQ(Saved(), "Card 1");

	zub_data_t *settings =
	    zub_data_create_from_json("{\"decklink_captions\": {\"source\": \"Card 2\"}}");
	main->save_or_load(settings, false);
	zub_data_release(settings);
	EXPECT_EQ(Forwarded(card1), 0);
	EXPECT_EQ(Forwarded(card2), 1);

	/* A name no source has: forwarding off, the name kept. */
	settings = zub_data_create_from_json("{\"decklink_captions\": {\"source\": \"Gone\"}}");
	main->save_or_load(settings, false);
	zub_data_release(settings);
	EXPECT_EQ(Forwarded(card2), 0);
	EXPECT_EQ(Saved(), "Gone");
}

TEST_F(CaptionPanelTest, ChosenCardsCaptionsReachTheStreamAndNoneWhileItIsStopped)
{
	ASSERT_TRUE(nginx.start());
	zub_source_t *program = main->add_scene("Program", red);
	main->zub_frontend_set_current_scene(program);
	ASSERT_TRUE(
	    process_events_until([&] { return decklink_sim_input_state(card).streaming; }, 10000));
	OpenDialog([](QComboBox *box) { box->setCurrentText("Card 1"); });

	Stream("first", "HELLO TAVI", 60);

	/* Stopped: the card's captions go nowhere, not even into the output's buffer. */
	CardCaption("TOO LATE");
	zub_output_t *output = main->zub_frontend_get_streaming_output();
	ASSERT_NE(output, nullptr);
	pthread_mutex_lock(&output->caption_mutex);
	EXPECT_EQ(output->caption_data.size, 0u);
	pthread_mutex_unlock(&output->caption_mutex);
	zub_output_release(output);

	Stream("second", "AGAIN", 60);
	ASSERT_TRUE(nginx.wait_sessions_ended(2));
	nginx.stop();

	const struct {
		const char *key;
		const char *text;
	} runs[] = {{"first", "HELLO TAVI"}, {"second", "AGAIN"}};
	for (const auto &run : runs) {
		SCOPED_TRACE(run.key);
		std::vector<ShownCaption> shown = decode_captions(nginx.recording(run.key));
		ASSERT_FALSE(shown.empty());
		for (const ShownCaption &caption : shown)
			EXPECT_EQ(caption.text, run.text);
	}
}
