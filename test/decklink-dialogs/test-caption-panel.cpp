/* The DeckLink captions dialog through the recording main window: the list of caption
 * sources with the stored one current, the choice moving the forwarding callback, the
 * "decklink_captions" object saved and loaded, and packets dropped while no stream runs. */
#include "dialogs-fixture.h"

#include "zub-source-audio.h"
#include "zub-source-object.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QTimer>

namespace
{

const std::vector<std::string> kModules = {"picture-sources", "decklink",
					   "decklink-caption-panel"};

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
		Start(kModules);
		zub_data_t *settings = zub_data_create();
		card1 = zub_source_create("decklink-input", "Card 1", settings, nullptr);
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

	zub_data_t *settings = zub_data_create_from_json(
	    "{\"decklink_captions\": {\"source\": \"Card 2\"}}");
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
