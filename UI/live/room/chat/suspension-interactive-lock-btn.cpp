/* The floating chat's lock button window. */
#include "suspension-interactive-lock-btn.h"

#include "compositor-watch.h"

#include <QPushButton>

namespace SuspensionInteractiveDlgChild
{

namespace
{
const char kLockIcon[] = ":/xuan-fu-liao-liao/images/xuan-fu-liao-liao/lock.svg";
const char kUnlockIcon[] = ":/xuan-fu-liao-liao/images/xuan-fu-liao-liao/un_lock.svg";
constexpr int kSide = 26;
} // namespace

LockBtn::LockBtn(QWidget *parent) : QDialog(parent)
{
	setObjectName(QStringLiteral("LockBtn"));
	setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
	setAttribute(Qt::WA_TranslucentBackground);
	setAttribute(Qt::WA_DeleteOnClose);
	setFixedSize(kSide, kSide);

	button = new QPushButton(this);
	button->setObjectName(QStringLiteral("lock_btn"));
	button->setGeometry(0, 0, kSide, kSide);
	button->setCheckable(true);
	button->setFocusPolicy(Qt::NoFocus);
	button->setCursor(Qt::PointingHandCursor);
	button->setStyleSheet(QStringLiteral("QPushButton{border:none;}"));
	button->setIcon(QIcon(QLatin1String(kUnlockIcon)));
	button->setIconSize(QSize(kSide, kSide));
	connect(button, &QPushButton::clicked, this, &LockBtn::OnClicked);
	/* Without a compositor only the icon's own pixels are shown, never a black square. */
	WindowLook::Follow(this, WindowLook::ShapeToDrawnPixels);
}

void LockBtn::OnClicked(bool checked)
{
	button->setIcon(QIcon(QLatin1String(checked ? kLockIcon : kUnlockIcon)));
	WindowLook::ShapeToDrawnPixels(this);
	emit signal_checked(checked);
}

} // namespace SuspensionInteractiveDlgChild
