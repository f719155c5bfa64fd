/* SingleApplication: the updater's application with its single-instance guard.  The guard
 * is an exclusive flock on "<runtime folder>/<key>", which the kernel frees when the
 * holder dies; the holder also keeps a one-byte message slot in a shared segment named by
 * the key, removing first one left by a crashed updater. */
#pragma once

#include <QApplication>
#include <QSharedMemory>
#include <QString>
#include <QTimer>

class SingleApplication : public QApplication
{
	Q_OBJECT

      public:
	SingleApplication(int &argc, char **argv, const QString &key);
	~SingleApplication() override;

	/* True when another updater holds the guard. */
	bool isRunning() const { return running_; }

      signals:
	void messageAvailable(QString message);

      public slots:
	void checkForMessage();

      private:
	QSharedMemory memory_;
	QTimer timer_;
	int lock_fd_ = -1;
	bool running_ = false;
};
