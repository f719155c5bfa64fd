/* The scene stream operators and the core-signal connection holder. */
#include "zub-wrappers.h"

#include <QDataStream>
#include <QString>

// Streams a scene by its source's name, and moves, opens and ends signal connections. Reading
// looks the name up again, so a scene comes back only while a source of that name exists. The
// connection's four fields are set and cleared together.
QDataStream &operator<<(QDataStream &out, const ZUBScene &scene)
{
	const char *name = scene ? zub_source_get_name(zub_scene_get_source(scene)) : nullptr;
	out << QString::fromUtf8(name ? name : "");
	return out;
}

QDataStream &operator>>(QDataStream &in, ZUBScene &scene)
{
	QString name;
	in >> name;
	zub_source_t *source = zub_get_source_by_name(name.toUtf8().constData());
	/* zub_scene_from_source lends the scene; the holder takes its own reference. */
	scene = ZUBScene::Ref(source ? zub_scene_from_source(source) : nullptr);
	// Drops the lookup's own reference, only after the holder has taken its own.
	zub_source_release(source);
	return in;
}

ZUBSignal &ZUBSignal::operator=(ZUBSignal &&other) noexcept
{
	if (this != &other) {
		// Once the fields are overwritten, the old connection could no longer be ended.
		Disconnect();
		handler_ = std::exchange(other.handler_, nullptr);
		signal_ = std::exchange(other.signal_, nullptr);
		callback_ = std::exchange(other.callback_, nullptr);
		param_ = std::exchange(other.param_, nullptr);
	}
	return *this;
}

void ZUBSignal::Connect(signal_handler_t *handler, const char *signal, signal_callback_t callback,
			void *param)
{
	Disconnect();
	handler_ = handler;
	// Only the pointer is kept and Disconnect uses it again, so the text must outlive the
	// connection.
	signal_ = signal;
	callback_ = callback;
	param_ = param;
	signal_handler_connect_ref(handler, signal, callback, param);
}

void ZUBSignal::Disconnect()
{
	if (handler_)
		signal_handler_disconnect(handler_, signal_, callback_, param_);
	handler_ = nullptr;
	signal_ = nullptr;
	callback_ = nullptr;
	param_ = nullptr;
}
