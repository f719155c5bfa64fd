/* The room IM tests' helpers: unit targets that record every call as one line, a capture
 * of the Qt debug output, and a bounded wait that runs the interface thread's events. */
#pragma once

#include "im-message-router.h"
#include "im-message.h"

#include <QCoreApplication>
#include <QObject>
#include <QString>

#include <cjson/cJSON.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "time-scale.h"

/* Every call as "Entry|arg|arg...", units and objects as compact JSON. */
class RecordingTargets : public ImUnitTargets
{
      public:
	std::vector<std::string> Calls()
	{
		std::lock_guard<std::mutex> lock(mutex_);
		return calls_;
	}
	size_t Count()
	{
		std::lock_guard<std::mutex> lock(mutex_);
		return calls_.size();
	}
	/* A chat whose content equals this text throws std::runtime_error("boom"). */
	std::string throwOn;

	void ChatMessage(const std::string &kind, const std::string &taviid,
			 const std::string &nick, const std::string &roomid,
			 const cJSON *json) override
	{
		const std::string text = Print(json);
		if (!throwOn.empty() && text.find(throwOn) != std::string::npos)
			throw std::runtime_error("boom");
		Add("Chat|" + kind + "|" + taviid + "|" + nick + "|" + roomid + "|" + text);
	}
	void PayGift(const std::string &type, const std::string &taviid, const std::string &nick,
		     const std::string &roomid, const int64_t *serverTime,
		     const cJSON *unit) override
	{
		Add("PayGift|" + type + "|" + taviid + "|" + nick + "|" + roomid + "|" +
		    (serverTime ? std::to_string(*serverTime) : "null") + "|" + Print(unit));
	}
	void GiftV3(int64_t serverTime, const std::string &taviid, const std::string &nick,
		    const std::string &roomid, const std::string &unitText) override
	{
		Add("GiftV3|" + std::to_string(serverTime) + "|" + taviid + "|" + nick + "|" +
		    roomid + "|" + unitText);
	}
	void LinkMessage(const std::string &type, const std::string &taviid,
			 const std::string &nick, const std::string &roomid,
			 const cJSON *unit) override
	{
		Add("Link|" + type + "|" + taviid + "|" + nick + "|" + roomid + "|" + Print(unit));
	}
	void UnitMessage(const std::string &type, const cJSON *unit) override
	{
		Add("Unit|" + type + "|" + Print(unit));
	}
	void Kick(const cJSON *root) override { Add("Kick|" + Print(root)); }
	void PkUnit(const std::string &type, const std::string &taviid, const std::string &roomid,
		    const std::string &content) override
	{
		Add("PkUnit|" + type + "|" + taviid + "|" + roomid + "|" + content);
	}
	void PkMessage(const char *type, cJSON *root) override
	{
		Add(std::string("PkMessage|") + type + "|" + Print(root));
	}

      private:
	static std::string Print(const cJSON *item)
	{
		char *text = cJSON_PrintUnformatted(item);
		std::string out = text ? text : "";
		free(text);
		return out;
	}
	void Add(std::string call)
	{
		std::lock_guard<std::mutex> lock(mutex_);
		calls_.push_back(std::move(call));
	}

	std::mutex mutex_;
	std::vector<std::string> calls_;
};

/* The link adaptor's receiver for chat lines: their texts in arrival order (the adaptor
 * invokes it on the IM worker). */
class ChatReceiver : public QObject
{
	Q_OBJECT

      public:
	std::vector<std::string> Texts()
	{
		std::lock_guard<std::mutex> lock(mutex_);
		return texts_;
	}
	size_t Count() { return Texts().size(); }

      public slots:
	void on_add_chat_news(Chat::IMMessage message)
	{
		std::lock_guard<std::mutex> lock(mutex_);
		texts_.push_back(message.text.toStdString());
	}

      private:
	std::mutex mutex_;
	std::vector<std::string> texts_;
};

/* The Qt debug lines written while it lives (one capture at a time). */
class QtDebugCapture
{
      public:
	QtDebugCapture()
	{
		{
			std::lock_guard<std::mutex> lock(Mutex());
			Store().clear();
		}
		previous_ = qInstallMessageHandler(&QtDebugCapture::Handle);
	}
	~QtDebugCapture() { qInstallMessageHandler(previous_); }
	static std::vector<std::string> Lines()
	{
		std::lock_guard<std::mutex> lock(Mutex());
		return Store();
	}
	static bool Has(const std::string &prefix)
	{
		for (const std::string &l : Lines())
			if (l.compare(0, prefix.size(), prefix) == 0)
				return true;
		return false;
	}

      private:
	static void Handle(QtMsgType, const QMessageLogContext &, const QString &text)
	{
		std::lock_guard<std::mutex> lock(Mutex());
		Store().push_back(text.toStdString());
	}
	static std::mutex &Mutex()
	{
		static std::mutex m;
		return m;
	}
	static std::vector<std::string> &Store()
	{
		static std::vector<std::string> lines;
		return lines;
	}
	QtMessageHandler previous_;
};

/* Runs the interface thread's events until done() holds or timeout_ms ran out. */
inline bool PumpUntil(const std::function<bool()> &done, int timeout_ms = 10000)
{
	const auto end =
	    std::chrono::steady_clock::now() + scaled(std::chrono::milliseconds(timeout_ms));
	while (!done()) {
		if (std::chrono::steady_clock::now() > end)
			return false;
		QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
	}
	return true;
}

/* Runs the interface thread's events for ms milliseconds. */
inline void PumpFor(int ms)
{
	PumpUntil([] { return false; }, ms);
}
