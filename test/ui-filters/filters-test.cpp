/* The filters dialog tests' test types and modal answers. */
#include "filters-test.h"

#include <zub-properties.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace filterstest
{

namespace
{

// Supplies small source types for the filters dialog tests and answers the modal prompts they
// raise. The types share one set of callbacks and differ in id, name and flags; one of them also
// has properties and an update that is merely counted. Prompts are answered from a timer, since a
// modal dialog holds up the code that opened it while its own event loop still runs timers.
const char *TypeName(void *type_data)
{
	return static_cast<const char *>(type_data);
}

// The core needs a non-null instance pointer, and no callback reads it, so all instances share one
// static and destroying has nothing to free.
void *CreateAny(zub_data_t *, zub_source_t *)
{
	static int instance;
	return &instance;
}

void DestroyAny(void *) {}

void CountUpdate(void *, zub_data_t *)
{
	DeferredUpdates()++;
}

zub_properties_t *DeferredProperties(void *)
{
	zub_properties_t *props = zub_properties_create();
	zub_properties_set_flags(props, ZUB_PROPERTIES_DEFER_UPDATE);
	zub_properties_add_int(props, "level", "Level", 0, 100, 1);
	return props;
}

void Register(const char *id, const char *name, enum zub_source_type type, uint32_t flags,
	      bool deferred = false)
{
	struct zub_source_info info = {};
	info.id = id;
	info.type = type;
	info.output_flags = flags;
	// The name pointer itself is stored, so it has to outlive the registration; the callers pass
	// string literals.
	info.type_data = const_cast<char *>(name);
	info.get_name = TypeName;
	info.create = CreateAny;
	info.destroy = DestroyAny;
	if (deferred) {
		info.update = CountUpdate;
		info.get_properties = DeferredProperties;
	}
	zub_register_source(&info);
}

} // namespace

int &DeferredUpdates()
{
	static int count;
	return count;
}

void RegisterTestTypes()
{
	Register("tavi_test_av", "Test AV", ZUB_SOURCE_TYPE_INPUT,
		 ZUB_SOURCE_VIDEO | ZUB_SOURCE_AUDIO | ZUB_SOURCE_ASYNC);
	Register("tavi_test_audio", "Test Audio", ZUB_SOURCE_TYPE_INPUT, ZUB_SOURCE_AUDIO);
	Register("tavi_test_old", "AAA Old", ZUB_SOURCE_TYPE_FILTER,
		 ZUB_SOURCE_VIDEO | ZUB_SOURCE_DEPRECATED);
	Register("tavi_test_superseded", "AAA Superseded", ZUB_SOURCE_TYPE_FILTER,
		 ZUB_SOURCE_VIDEO | ZUB_SOURCE_CAP_DISABLED);
	Register("beauty_effect_filter", "AAA Beauty", ZUB_SOURCE_TYPE_FILTER, ZUB_SOURCE_VIDEO);
	/* A filter the core refuses to copy: duplicating it hands back the filter itself. */
	Register("tavi_test_single", "Single", ZUB_SOURCE_TYPE_FILTER,
		 ZUB_SOURCE_VIDEO | ZUB_SOURCE_DO_NOT_DUPLICATE);
	/* Without the video flag its updates are not left to the graphics tick. */
	Register("tavi_test_deferred", "Deferred", ZUB_SOURCE_TYPE_FILTER, 0, true);
}

zub_source_t *MakeSource(const char *id, const char *name)
{
	return zub_source_create(id, name, nullptr, nullptr);
}

// The source keeps its own reference, so the returned pointer is borrowed and holds while the
// filter stays attached.
zub_source_t *AttachFilter(zub_source_t *source, const char *id, const char *name)
{
	zub_source_t *filter = zub_source_create(id, name, nullptr, nullptr);
	zub_source_filter_add(source, filter);
	zub_source_release(filter);
	return filter;
}

ModalAnswers::ModalAnswers(std::vector<Answer> answers_) : answers(std::move(answers_))
{
	auto *t = new QTimer();
	timer = t;
	QObject::connect(t, &QTimer::timeout, [this]() {
		QWidget *modal = QApplication::activeModalWidget();
		if (!modal || !modal->isVisible() || modal->property("taviAnswered").toBool() ||
		    given >= answers.size())
			return;
		// Marked before answering, so a later tick that still finds this dialog open does not
		// spend a second answer on it.
		modal->setProperty("taviAnswered", true);
		// Records the name the prompt proposed before the answer overwrites it.
		if (auto *edit = modal->findChild<QLineEdit *>())
			proposals.push_back(edit->text().toUtf8().toStdString());
		answers[given++](modal);
	});
	t->start(20);
}

ModalAnswers::~ModalAnswers()
{
	// The timer's callback uses this object, so it has to stop first.
	delete timer;
	EXPECT_EQ(given, answers.size()) << "answers left for prompts that did not come";
}

ModalAnswers::Answer EnterName(const QString &text)
{
	return [text](QWidget *modal) {
		modal->findChild<QLineEdit *>()->setText(text);
		static_cast<QDialog *>(modal)->accept();
	};
}

ModalAnswers::Answer CancelPrompt()
{
	return [](QWidget *modal) { static_cast<QDialog *>(modal)->reject(); };
}

// The button's whole text must match; without a match the test fails and the dialog stays open.
ModalAnswers::Answer ClickButton(const QString &text)
{
	return [text](QWidget *modal) {
		for (QPushButton *b : modal->findChildren<QPushButton *>())
			if (b->text() == text) {
				b->click();
				return;
			}
		ADD_FAILURE() << "no button " << text.toStdString();
	};
}

} // namespace filterstest
