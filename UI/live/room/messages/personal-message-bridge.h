/* The "zub" objects that the private-message pages reach through their web channels.
 * Each carries exactly the calls and values its page may use and forwards them to its
 * window; the windows themselves are not published, so a page cannot reach their widget
 * slots (close, deleteLater, setStyleSheet ...).  Interface thread (the channel calls them
 * there). */
#pragma once

#include <QObject>
#include <QString>

class PersonalMessageDlg;
class PersonalMessageUserInfoDlg;

/* The IM page's bridge: the session values and the unread count and profile calls. */
class PersonalMessageBridge : public QObject
{
	Q_OBJECT
	Q_PROPERTY(QString token READ GetToken CONSTANT)
	Q_PROPERTY(QString taviid READ GetTaviId CONSTANT)
	Q_PROPERTY(QString roomid READ GetRoomId CONSTANT)

      public:
	explicit PersonalMessageBridge(PersonalMessageDlg *window);

	Q_INVOKABLE QString GetToken() const;
	Q_INVOKABLE QString GetTaviId() const;
	Q_INVOKABLE QString GetRoomId() const;
	Q_INVOKABLE void UpdateMsgCount(int count);
	Q_INVOKABLE void OpenProfile(QString url);

      private:
	PersonalMessageDlg *window_;
};

/* The profile page's bridge: the session id, opening a conversation and another profile. */
class PersonalMessageUserInfoBridge : public QObject
{
	Q_OBJECT
	Q_PROPERTY(QString token READ GetToken CONSTANT)

      public:
	explicit PersonalMessageUserInfoBridge(PersonalMessageUserInfoDlg *window);

	Q_INVOKABLE void OpenChat(QString taviid, QString gid);
	Q_INVOKABLE QString GetToken() const;
	Q_INVOKABLE void OpenProfile(QString url);

      private:
	PersonalMessageUserInfoDlg *window_;
};
