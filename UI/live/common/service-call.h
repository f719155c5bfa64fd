/* RunServiceCall: runs a blocking request to the live service on a small pool of worker
 * threads and hands its result back to the interface thread, so that a dialog's button
 * never waits on the network.
 *
 * The pool belongs to the application object: it is made by the first call and joined
 * when the application object goes, before any of its queued answers could reach a
 * widget that no longer exists.  An answer whose receiver was destroyed meanwhile is
 * dropped. */
#pragma once

#include "service-answer.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

/* Queues work on the pool.  Interface thread only, with a QCoreApplication alive.  The
 * work runs on a worker thread and must touch no widget; done then runs on the interface
 * thread with the work's result, unless receiver was destroyed first (it is then not
 * called at all).  Neither is called when the application is already closing. */
void RunServiceCallTask(QObject *receiver, std::function<std::function<void()>()> work);

template <class Result>
void RunServiceCall(QObject *receiver, std::function<Result()> work,
		    std::function<void(const Result &)> done)
{
	RunServiceCallTask(receiver, [work = std::move(work), done = std::move(done)]() {
		auto result = std::make_shared<Result>(work());
		return std::function<void()>([result, done]() { done(*result); });
	});
}

/* The host's words for a failed request: failed names what failed (for example
 * "意见反馈提交失败"); the rest says why, with the HTTP status or the service's code and
 * text.  Only an answer that never came speaks of the network. */
QString ServiceFailureText(const QString &failed, const ServiceAnswer &answer);

/* Tells text modally in the window's own box over parent, with the one button "确定",
 * as plain text: the service's words never become markup.  Interface thread. */
void ShowServiceFailure(QWidget *parent, const QString &text);
