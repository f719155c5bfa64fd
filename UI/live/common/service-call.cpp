/* The pool of RunServiceCall and the way its answers reach the interface thread. */
#include "service-call.h"

#include "live-log.h"
#include "tavi-message-box.h"
#include "thread-pool.h"

#include <QCoreApplication>
#include <QLabel>

namespace
{

/* Two workers: a slow feedback must not hold an update check behind it. */
constexpr size_t kWorkers = 2;

/* Child of the application object.  Its destructor joins the workers while the object is
 * still whole, so a worker may always post to it; answers still queued then die with it. */
class ServiceCallPool : public QObject
{
      public:
	explicit ServiceCallPool(QObject *parent) : QObject(parent), pool(new ThreadPool(kWorkers))
	{
	}
	/* Requests not yet started are dropped: a closing program waits at most for the
	 * ones under way, each bounded by the HTTP layer. */
	~ServiceCallPool() override
	{
		pool->clear_tasks();
		pool.reset();
	}

	std::unique_ptr<ThreadPool> pool;
};

ServiceCallPool *Pool()
{
	static QPointer<ServiceCallPool> pool;
	if (!pool && QCoreApplication::instance())
		pool = new ServiceCallPool(QCoreApplication::instance());
	return pool;
}

} // namespace

void RunServiceCallTask(QObject *receiver, std::function<std::function<void()>()> work)
{
	ServiceCallPool *owner = Pool();
	if (!owner) {
		LiveLog(LIVE_LOG_WARNING, "RunServiceCall: no application object, the request "
					  "is not sent");
		return;
	}
	QPointer<QObject> target(receiver);
	try {
		owner->pool->enqueue([owner, target, work]() {
			std::function<void()> answer = work();
			QMetaObject::invokeMethod(
			    owner,
			    [target, answer]() {
				    if (target)
					    answer();
			    },
			    Qt::QueuedConnection);
		});
	} catch (const std::runtime_error &) {
		LiveLog(LIVE_LOG_WARNING, "RunServiceCall: the application is closing, the "
					  "request is not sent");
	}
}

QString ServiceFailureText(const QString &failed, const ServiceAnswer &answer)
{
	switch (answer.kind) {
	case ServiceAnswer::NoConnection:
		return QString::fromUtf8("%1，无法连接到服务器，请检查网络后重试").arg(failed);
	case ServiceAnswer::HttpStatus:
		return QString::fromUtf8("%1（服务器返回 HTTP %2），请稍后重试")
		    .arg(failed)
		    .arg(answer.http_status);
	case ServiceAnswer::Unreadable:
		return QString::fromUtf8("%1，服务器的回复无法识别，请稍后重试").arg(failed);
	case ServiceAnswer::Refused:
	case ServiceAnswer::Accepted:
		break;
	}
	if (answer.em.empty())
		return QString::fromUtf8("%1（错误代码：%2），请稍后重试")
		    .arg(failed)
		    .arg(answer.ec);
	return QString::fromUtf8("%1（错误代码：%2）：%3")
	    .arg(failed)
	    .arg(answer.ec)
	    .arg(QString::fromStdString(answer.em));
}

void ShowServiceFailure(QWidget *parent, const QString &text)
{
	TAVIMessageBox box(parent, true);
	box.AddButton(QString::fromUtf8("确定"), true);
	for (const char *name : {"title_lb", "content_lb"})
		if (QLabel *label = box.findChild<QLabel *>(name))
			label->setTextFormat(Qt::PlainText);
	box.Exec(text);
}
