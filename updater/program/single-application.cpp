/* The single-instance guard: the lock file and the message slot. */
#include "single-application.h"

#include <QDebug>

#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

/* "$XDG_RUNTIME_DIR/<key>", or "/tmp/<key>-<uid>" without a runtime folder. */
static QString lock_path(const QString &key)
{
	const char *runtime = getenv("XDG_RUNTIME_DIR");
	if (runtime && runtime[0] == '/')
		return QString::fromLocal8Bit(runtime) + "/" + key;
	return QString("/tmp/%1-%2").arg(key).arg(getuid());
}

SingleApplication::SingleApplication(int &argc, char **argv, const QString &key)
	: QApplication(argc, argv)
{
	const QByteArray path = lock_path(key).toLocal8Bit();
	// O_CLOEXEC keeps a program started from here from inheriting the descriptor, which would hold
	// the lock after this process ends. O_NOFOLLOW makes the open fail if the path is a symbolic
	// link.
	lock_fd_ = open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
	// The kernel drops the lock when its holder dies, so a file left behind does not block the
	// next start.
	if (lock_fd_ >= 0 && flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
		running_ = true;
		return;
	}
	if (lock_fd_ < 0)
		qDebug().noquote() << "Unable to lock single instance.";

	memory_.setKey(key);
	if (!memory_.create(1) && memory_.error() == QSharedMemory::AlreadyExists) {
		/* Left by a crashed updater: the last detach removes it. */
		if (memory_.attach())
			memory_.detach();
		memory_.create(1);
	}
	if (!memory_.isAttached()) {
		qDebug().noquote() << "Unable to create single instance.";
		return;
	}
	memory_.lock();
	// '0' in the first byte marks the slot as empty; the timer looks for anything else.
	static_cast<char *>(memory_.data())[0] = '0';
	memory_.unlock();
	connect(&timer_, &QTimer::timeout, this, &SingleApplication::checkForMessage);
	timer_.start(1000);
}

SingleApplication::~SingleApplication()
{
	if (lock_fd_ >= 0)
		close(lock_fd_);
}

void SingleApplication::checkForMessage()
{
	memory_.lock();
	// A deep copy, so the text outlives the reset of the slot and the signal can be emitted after
	// unlocking.
	const QByteArray bytes(static_cast<const char *>(memory_.constData()), memory_.size());
	if (!bytes.isEmpty() && bytes[0] != '0')
		static_cast<char *>(memory_.data())[0] = '0';
	memory_.unlock();
	if (!bytes.isEmpty() && bytes[0] != '0')
		emit messageAvailable(QString::fromUtf8(bytes.mid(1)));
}
