/* The main window's widget tree, built once by the constructor: the central frame with
 * the title bar, the left tool bar, the left column (sources card and live tools), the
 * preview over the bottom bar, the right column (audience panel and room chat), the
 * widgets kept outside the layouts, and the connections whose receivers this window's
 * title bar, preview, lock, user card and chat make.  Widgets of other areas come
 * through their seams; a seam that is not installed yet gives none, and its place stays
 * empty. */
#include "mainframe.h"
#include "mainframe-button-looks.h"
#include "seams/live-tools-seam.h"
#include "seams/room-panels-seam.h"
#include "seams/seam-log.h"

#include "basic-preview.h"
#include "chat-room-manager.h"
#include "main-title-bar.h"
#include "source-tree.h"
#include "tavi-media-link-adaptor.h"
#include "toast.h"
#include "user-voice-call.h"
#include "ui-locale.h"
#include "wnd-duration.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>

// The function sits at global scope because Q_INIT_RESOURCE declares an external function, and
// inside the unnamed namespace below that declaration would name a different symbol. The explicit
// call registers the icons even when the resources are linked from a static library, where the
// linker may drop their initialiser.
static void InitMainFrameResources()
{
	Q_INIT_RESOURCE(mainframe);
}

namespace
{

const char *const kLogo = ":/res/images/res/logo.png";
const char *const kWhite90 = "color: rgba(255, 255, 255, 0.9);";

QFrame *Separator(QWidget *parent)
{
	// The parent only owns the line; the caller still has to add it to a layout.
	auto *line = new QFrame(parent);
	line->setFrameShape(QFrame::HLine);
	line->setFixedHeight(1);
	return line;
}

/* A vertical layout on parent without margins or spacing. */
QVBoxLayout *TightColumn(QWidget *parent)
{
	// Constructing the layout with a parent installs it on that widget, and a widget accepts only
	// one layout, so this is for a parent that has none yet.
	auto *layout = new QVBoxLayout(parent);
	layout->setContentsMargins(0, 0, 0, 0);
	layout->setSpacing(0);
	return layout;
}

/* A widget named name whose style applies to itself only: a rule without a selector
 * would reach every child (the source rows too) and restyle each. */
QWidget *StyledWidget(QWidget *parent, const char *name, const char *style)
{
	auto *widget = new QWidget(parent);
	// The object name is what the selector below matches; renaming the widget later would detach
	// it from its style.
	widget->setObjectName(name);
	widget->setAttribute(Qt::WA_StyledBackground);
	// For example, the name sourcesCard gives "QWidget#sourcesCard { background-color: #26232c;
	// border-radius: 6px; }". The style must therefore be plain declarations without braces. Both
	// places are filled in one call, so a percent sign inside the style is not taken for a
	// placeholder.
	widget->setStyleSheet(QString("QWidget#%1 { %2 }").arg(name, QString::fromUtf8(style)));
	return widget;
}

/* Connects a seam widget's signal by name when both the widget and the receiving slot
 * exist; a slot that another area adds logs once that it waits. */
void ConnectByName(QObject *sender, const char *signal, QObject *receiver, const char *slot,
		   Qt::ConnectionType type = Qt::AutoConnection)
{
	// A seam that made no widget leaves its member null, so callers can pass the member without
	// testing it.
	if (!sender)
		return;
	// SLOT() puts one code character before the signature, and slot + 1 skips it, so the argument
	// must come from that macro. Normalizing also removes spaces: "1on_send_chat_message(bool,
	// QString)" becomes "on_send_chat_message(bool,QString)", the form indexOfSlot compares with.
	const QByteArray normalized = QMetaObject::normalizedSignature(slot + 1);
	if (receiver->metaObject()->indexOfSlot(normalized.constData()) < 0) {
		LogSeamWait(normalized.constData(), "main window");
		return;
	}
	// Only the slot was checked. A signal the sender does not have is found here at run time,
	// where Qt prints a warning and makes no connection.
	QObject::connect(sender, signal, receiver, slot, type);
}

} // namespace

// Runs once, and its order matters. The columns and the bottom bar fill the members that later
// steps use, the games entry needs its button, and the connection calls come last because they
// skip any widget that is still null. The worker behind m_pWorkThreadPtr must exist beforehand,
// since a signed-in account queues tasks from here.
void CMainFrame::BuildWidgets()
{
	InitMainFrameResources();

	/* 1: the frame and the title bar (which makes the window frameless). */
	setAutoFillBackground(false);
	setWindowIcon(QIcon(kLogo));
	auto *central = new QFrame(this);
	central->setObjectName("centralFrame");
	central->setStyleSheet("QFrame#centralFrame { background-color: #342d3d; border-radius: "
			       "0px; }");
	// Without tracking, Qt sends moves only while a button is held, and the resize cursor could
	// not follow a plain hover near the edges.
	central->setMouseTracking(true);
	auto *centralLayout = TightColumn(central);

	m_titleBar = new CMainTitleBar(this);
	m_titleBar->setFixedHeight(45);
	m_titleBar->SetIcon(kLogo);
	m_titleBar->setMouseTracking(false);
	connect(m_titleBar, &CTitleBar::OnSetting, this, &CMainFrame::on_setup_clicked);
	connect(m_titleBar, &CTitleBar::OnMin, this, &CMainFrame::on_mini_clicked);
	connect(m_titleBar, &CTitleBar::OnMax, this, &CMainFrame::on_max_clicked);
	connect(m_titleBar, &CTitleBar::OnClose, this, &CMainFrame::on_close_clicked);
	connect(m_titleBar, &CMainTitleBar::OnMenuTriggered, this, &CMainFrame::on_menu_triggered);
	centralLayout->addWidget(m_titleBar);

	/* 2: the preview. */
	m_preview = new ZUBBasicPreview(central);
	m_preview->setObjectName("preview");
	m_preview->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
	m_preview->setMinimumSize(320, 320);
	// A click must give the preview the focus, because the nudge shortcuts below work only while
	// it has it.
	m_preview->setFocusPolicy(Qt::ClickFocus);
	m_preview->setContextMenuPolicy(Qt::CustomContextMenu);
	m_preview->fixedZoom = false;
	/* The empty display's two add buttons: the preview connects them to its parent only,
	 * which here is the central widget. */
	for (QToolButton *add : m_preview->findChildren<QToolButton *>())
		connect(add, &QToolButton::clicked, this, &CMainFrame::on_sources_manager_add_clicked);
	// This signal is emitted only under the CustomContextMenu policy set above.
	connect(m_preview, &QWidget::customContextMenuRequested, this,
		&CMainFrame::on_preview_customContextMenuRequested);

	/* 3: the user card and the toasts belong to the window. */
	RoomPanelsSeamSlot::Get().UserCardInit(this, this, SLOT(on_at_ta(QString)));
	Toast::get_instance().UpdateParent(this);

	/* 4: the columns, the bottom bar and the left tool bar. */
	QWidget *left = BuildLeftColumn();
	// Like the left column and the bottom bar, this one is built without a parent and gets one
	// when the finished rows are attached to the central layout.
	QWidget *right = BuildRightColumn();
	QWidget *bottom = BuildBottomBar();
	m_leftToolsBar = RoomPanelsSeamSlot::Get().CreateLeftToolsBar(central);

	auto *secondRow = new QHBoxLayout;
	secondRow->setSpacing(0);
	if (m_leftToolsBar)
		secondRow->addWidget(m_leftToolsBar);
	auto *content = new QHBoxLayout;
	content->setContentsMargins(0, 8, 8, 8);
	content->setSpacing(0);
	content->addWidget(left);
	content->addSpacing(10);
	auto *centre = new QVBoxLayout;
	centre->setSpacing(0);
	// The stretches 3 and 1 share the height between the preview and the link panel's place. An
	// empty layout claims no height, so the preview has all of it until something is put into
	// m_linkLayout.
	centre->addWidget(m_preview, 3);
	/* The co-host link panel goes between the preview and the bottom bar. */
	m_linkLayout = new QVBoxLayout;
	m_linkLayout->setSpacing(0);
	centre->addLayout(m_linkLayout, 1);
	centre->addSpacing(4);
	centre->addWidget(bottom);
	content->addLayout(centre);
	content->addSpacing(10);
	content->addWidget(right);
	secondRow->addLayout(content);
	// Attaching the row gives every widget nested in it to the central frame. Until this step the
	// two columns and the bottom bar have no owner.
	centralLayout->addLayout(secondRow);
	setCentralWidget(central);
	/* The smallest window is the drag minimum (534 x 346), not the sum of the columns'
	 * minimums: a narrow window clips its columns. */
	layout()->setSizeConstraint(QLayout::SetNoConstraint);
	// At this width, and without a left tool bar, the centre gets 1280 - 8 - 240 - 10 - 10 - 250 =
	// 762 pixels.
	resize(1280, 800);

	/* 5: the mouse reaches the region test from everywhere in the window. */
	m_preview->setMouseTracking(true);
	bottom->setMouseTracking(true);
	right->setMouseTracking(true);
	// From here on eventFilter sees the events of the whole interface thread, even during the rest
	// of the build. It leaves alone other windows' widgets and this window itself, whose own
	// events arrive through the mouse and key handlers.
	qApp->installEventFilter(this);
	setMouseTracking(true);
	// The direct connection runs the slot inside the resize signal, before the emitting code
	// continues.
	connect(m_preview, &ZUBQTDisplay::DisplayResized, this, &CMainFrame::OnPreviewResized,
		Qt::DirectConnection);

	/* 6: the materials popup (never shown by the window) and the nudge keys. */
	m_meansManager = LiveToolsSeamSlot::Get().CreateMeansManager(this);
	if (m_meansManager)
		m_meansManager->hide();
	const struct {
		Qt::Key key;
		void (CMainFrame::*slot)();
	} nudges[] = {{Qt::Key_Up, &CMainFrame::NudgeUp},
		      {Qt::Key_Down, &CMainFrame::NudgeDown},
		      {Qt::Key_Left, &CMainFrame::NudgeLeft},
		      {Qt::Key_Right, &CMainFrame::NudgeRight}};
	// Each action belongs to the preview and must also be added to it, since a widget shortcut
	// listens on the widgets that hold its action.
	for (const auto &n : nudges) {
		auto *action = new QAction(m_preview);
		action->setShortcut(QKeySequence(n.key));
		// Limited to the focused preview, the arrow keys keep their usual meaning in the source
		// list and in the chat input.
		action->setShortcutContext(Qt::WidgetShortcut);
		m_preview->addAction(action);
		connect(action, &QAction::triggered, this, n.slot);
	}

	/* 7: the IM client and the gift list of a signed-in account. */
	if (chatRoomManager::get_instance().GetLoginStatus()) {
		// An account that signs in later gets the same two calls through signal_login, connected
		// in ConnectRoomPanels.
		QueueGiftListTask();
		// This returns at once when there is no games button, so the bottom bar has to be built
		// before it.
		RequestGamesEntry();
	}

	/* 9: the games data. */
	m_gamesData = zub_data_create();
	// Both children must exist from the start: a refresh gives up when games_groups is missing,
	// and the answers are merged into the existing children instead of replacing them.
	for (const char *name : {"games_setting", "games_groups"}) {
		zub_data_t *empty = zub_data_create();
		zub_data_set_obj(m_gamesData, name, empty);
		// Drops the reference from the creation; m_gamesData keeps the child, and the games code
		// takes and releases a reference of its own at each use.
		zub_data_release(empty);
	}

	/* 10: the lock action, the gift banners and the remaining connections. */
	actionLockPreview = new QAction(this);
	actionLockPreview->setObjectName("actionLockPreview");
	actionLockPreview->setCheckable(true);
	actionLockPreview->setText(
	    QCoreApplication::translate("ZUBBasic", "Basic.MainMenu.Edit.LockPreview"));
	connect(actionLockPreview, &QAction::triggered, this,
		&CMainFrame::on_actionLockPreview_triggered);
	UpdateLockPreviewButton();
	m_giftTrayManager = RoomPanelsSeamSlot::Get().CreateGiftTrayManager(this);
	if (!m_floatChat)
		m_floatChat = RoomPanelsSeamSlot::Get().CreateSuspensionInteractiveDlg(nullptr);
	// The connection calls follow the creation of all the widgets above, since a sender that is
	// null now is skipped and not tried again.
	ConnectRoomPanels();
	ConnectBattleDialogs();
	ConnectCoHost();
	ConnectBattle();
	ConnectLiveTools();
}

// Returns the column without a parent; BuildWidgets places it. The fixed width of 240 is repeated
// by the header, footer, tools title and tool group, so a change has to reach all of them.
QWidget *CMainFrame::BuildLeftColumn()
{
	m_leftColumn = StyledWidget(nullptr, "leftColumn", "background-color: #342d3d;");
	m_leftColumn->setFixedWidth(240);
	auto *layout = TightColumn(m_leftColumn);

	QWidget *card = StyledWidget(m_leftColumn, "sourcesCard",
				     "background-color: #26232c; border-radius: 6px;");
	auto *cardLayout = TightColumn(card);

	QWidget *header = StyledWidget(card, "sourcesHeader",
				       "background: transparent; border-top-left-radius: "
				       "6px; border-top-right-radius: 6px;");
	header->setFixedSize(240, 36);
	auto *headerLayout = new QHBoxLayout(header);
	headerLayout->setContentsMargins(10, 3, 10, 3);
	headerLayout->setSpacing(5);
	auto *orientationLabel = new QLabel(QString::fromUtf8("切换横/竖屏模式"), header);
	orientationLabel->setObjectName("orientationLabel");
	orientationLabel->setStyleSheet(QString("font-size: 14px; ") + kWhite90);
	m_orientationButton = new QToolButton(header);
	m_orientationButton->setObjectName("orientationButton");
	m_orientationButton->setFixedSize(30, 30);
	m_orientationButton->setIcon(QIcon(":/UI/images/res/spin.3f960869.svg"));
	m_orientationButton->setIconSize(QSize(30, 30));
	m_orientationButton->setCursor(Qt::PointingHandCursor);
	m_orientationButton->setStyleSheet("border: none;");
	headerLayout->addWidget(orientationLabel);
	headerLayout->addStretch();
	headerLayout->addWidget(m_orientationButton);
	cardLayout->addWidget(header);
	cardLayout->addWidget(Separator(card));
	cardLayout->addSpacing(5);

	// The scene list is a child of the card but is in no layout and stays hidden; it takes no
	// space.
	m_sceneList = new QListWidget(card);
	m_sceneList->setObjectName("scenes");
	m_sceneList->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
	m_sceneList->setDropIndicatorShown(true);
	m_sceneList->setDragEnabled(true);
	m_sceneList->hide();

	m_sourceList = new SourceTree(card);
	m_sourceList->setObjectName("sources");
	m_sourceList->setDropIndicatorShown(true);
	m_sourceList->setDragEnabled(true);
	m_sourceList->setSelectionMode(QAbstractItemView::ExtendedSelection);
	cardLayout->addWidget(m_sourceList);
	cardLayout->addSpacing(5);

	QWidget *footer = StyledWidget(card, "sourcesFooter", "background: transparent;");
	footer->setFixedSize(240, 36);
	m_addButton = new QToolButton(footer);
	m_addButton->setObjectName("addButton");
	// The footer has no layout, so the button is centred by hand: (240 - 100) / 2 = 70.
	m_addButton->setGeometry(70, 0, 100, 36);
	m_addButton->setIcon(QIcon(":/UI/images/res/plus.15967232.svg"));
	m_addButton->setIconSize(QSize(30, 30));
	m_addButton->setText(QString::fromUtf8("添加素材"));
	m_addButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
	m_addButton->setCursor(Qt::PointingHandCursor);
	m_addButton->setStyleSheet("QToolButton { border: none; font-size: 12px; color: rgba(255, "
				   "255, 255, 0.5); } QToolButton:pressed { color: rgba(255, "
				   "255, 255, 0.9); }");
	// Never shown here, but a click made by code still runs the same slot as the visible button.
	m_addButtonHidden = new QToolButton(footer);
	m_addButtonHidden->hide();
	connect(m_addButton, &QToolButton::clicked, this, &CMainFrame::on_sources_manager_add_clicked);
	connect(m_addButtonHidden, &QToolButton::clicked, this,
		&CMainFrame::on_sources_manager_add_clicked);
	cardLayout->addWidget(footer);
	layout->addWidget(card);
	layout->addSpacing(5);

	QWidget *tools = new QWidget(m_leftColumn);
	auto *toolsLayout = TightColumn(tools);
	auto *toolsTitle = new QLabel(QString::fromUtf8("  直播工具"), tools);
	toolsTitle->setObjectName("liveToolsTitle");
	toolsTitle->setFixedSize(240, 36);
	toolsTitle->setStyleSheet(QString("background-color: #26232c; border-top-left-radius: 6px; "
					  "border-top-right-radius: 6px; font-size: 14px; ") +
				  kWhite90);
	toolsLayout->addWidget(toolsTitle);
	toolsLayout->addWidget(Separator(tools));
	m_liveToolGroup = LiveToolsSeamSlot::Get().CreateLiveToolGroup(tools);
	if (m_liveToolGroup) {
		m_liveToolGroup->setFixedWidth(240);
		toolsLayout->addWidget(m_liveToolGroup);
	}
	layout->addWidget(tools);

	// Its parent is the window, not the column, so it is not clipped to the column or hidden with
	// it.
	m_audienceLinkDlg = LiveToolsSeamSlot::Get().CreateLianmaiAudience(this);
	return m_leftColumn;
}

QWidget *CMainFrame::BuildRightColumn()
{
	m_rightColumn = StyledWidget(nullptr, "rightColumn", "background: transparent;");
	m_rightColumn->setFixedWidth(250);
	auto *layout = TightColumn(m_rightColumn);
	m_usersInfos = RoomPanelsSeamSlot::Get().CreateUsersInfosWgt(m_rightColumn);
	// The gap belongs to the panel: without one the chat starts at the top of the column.
	if (m_usersInfos) {
		layout->addWidget(m_usersInfos);
		layout->addSpacing(5);
	}
	/* The chat takes the rest of the column, so its input sits at the column's foot. */
	m_chatWgt = RoomPanelsSeamSlot::Get().CreateChatWgt(m_rightColumn);
	if (m_chatWgt)
		layout->addWidget(m_chatWgt, 1);
	else
		layout->addStretch();
	return m_rightColumn;
}

// Returns the bar without a parent, as the column builders do. Of its fixed 110 pixels the
// separator takes 1 and the status strip 20, which leaves 89 for the row of buttons.
QWidget *CMainFrame::BuildBottomBar()
{
	m_bottomBar =
	    StyledWidget(nullptr, "bottomBar", "background-color: #26232c; border-radius: 6px;");
	m_bottomBar->setFixedHeight(110);
	auto *layout = TightColumn(m_bottomBar);

	auto *row = new QHBoxLayout;
	row->setContentsMargins(10, 0, 15, 0);
	row->setSpacing(0);
	// Kept so that AddTaviMovieButton can insert its button after the bar is built.
	m_bottomRow = row;
	LiveToolsSeam &tools = LiveToolsSeamSlot::Get();
	m_gamesButton = tools.CreateLiveButtonItem(QString::fromUtf8("陪你玩"),
						   ":/UI/images/res/game.6ae7bd2b.svg");
	if (m_gamesButton) {
		m_gamesButton->setFixedSize(50, 60);
		// Stays hidden until the service's answer to RequestGamesEntry says that the account is
		// offered games.
		m_gamesButton->hide();
		row->addWidget(m_gamesButton);
	}
	// This stretch of 1 and the 5 after the lock button share the free width: of 120 spare pixels,
	// 20 go to its left and 100 to its right.
	row->addStretch(1);
	m_lockButton =
	    tools.CreateLiveButtonItem(QString::fromUtf8("锁定预览"), ":/UI/images/UI/lock.png");
	if (m_lockButton) {
		m_lockButton->setFixedSize(50, 60);
		row->addWidget(m_lockButton);
		ConnectByName(m_lockButton, SIGNAL(clicked()), this, SLOT(on_toggle_lockPreview()));
	}
	row->addStretch(5);
	m_sliderColumn = new QVBoxLayout;
	m_sliderColumn->setSpacing(0);
	row->addLayout(m_sliderColumn);
	BuildAudioSliders();
	row->addSpacing(10);

	m_recordButton = new QToolButton(m_bottomBar);
	m_recordButton->setObjectName("recordButton");
	m_recordButton->setFixedSize(77, 44);
	m_recordButton->setText(QString::fromUtf8("录制视频"));
	m_recordButton->setToolTip(QString::fromUtf8("点击开始录制"));
	m_recordButton->setCursor(Qt::PointingHandCursor);
	m_recordButton->setStyleSheet(QString::fromUtf8(button_looks::kRecordButton));
	// The two labels lie inside the button, over its own text, and start hidden so that the text
	// shows. Together they need 2 + 20 + 17 + 2 = 41 of its 44 pixels.
	auto *recordLayout = new QVBoxLayout(m_recordButton);
	recordLayout->setContentsMargins(0, 2, 0, 2);
	recordLayout->setSpacing(0);
	m_recordTimeLabel = new QLabel("00:00:00", m_recordButton);
	m_recordTimeLabel->setObjectName("recordTimeLabel");
	m_recordTimeLabel->setFixedHeight(20);
	m_recordTimeLabel->setAlignment(Qt::AlignCenter);
	m_recordTimeLabel->hide();
	m_recordIndicator = new QLabel(QString::fromUtf8("录制中"), m_recordButton);
	m_recordIndicator->setObjectName("recordIndicator");
	m_recordIndicator->setFixedHeight(17);
	m_recordIndicator->setAlignment(Qt::AlignCenter);
	m_recordIndicator->hide();
	recordLayout->addWidget(m_recordTimeLabel);
	recordLayout->addWidget(m_recordIndicator);
	row->addWidget(m_recordButton);
	connect(m_recordButton, &QToolButton::clicked, this, &CMainFrame::on_toggle_record);
	row->addSpacing(10);

	m_liveButton = new QToolButton(m_bottomBar);
	m_liveButton->setObjectName("liveButton");
	m_liveButton->setFixedSize(100, 44);
	m_liveButton->setText(QString::fromUtf8("开始直播"));
	m_liveButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
	m_liveButton->setCursor(Qt::PointingHandCursor);
	m_liveButton->setStyleSheet(QString::fromUtf8(button_looks::kLiveButton));
	row->addWidget(m_liveButton);
	connect(m_liveButton, &QToolButton::clicked, this, &CMainFrame::on_toggle_stream);
	layout->addLayout(row);

	auto *separator = new QFrame(m_bottomBar);
	separator->setFixedHeight(1);
	separator->setStyleSheet("background-color: rgba(43,43,43,1);");
	layout->addWidget(separator);

	QWidget *strip = StyledWidget(m_bottomBar, "statusStrip",
				      "background-color: #26232c; border-radius: 6px;");
	strip->setFixedHeight(20);
	auto *stripLayout = new QHBoxLayout(strip);
	stripLayout->setContentsMargins(8, 0, 8, 0);
	stripLayout->addStretch();
	// The figures are a fixed starting text, not measurements.
	m_statusLabel = new QLabel(
	    QString::fromUtf8("网络:流畅  码率:0kbps 帧率:25.00fps  CPU:12.23%  内存:12.74%"),
	    strip);
	m_statusLabel->setObjectName("statusLabel");
	// A fixed width keeps the strip's layout still whatever the length of the text, and the right
	// alignment keeps its end in place.
	m_statusLabel->setFixedSize(500, 18);
	m_statusLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
	stripLayout->addWidget(m_statusLabel);
	layout->addWidget(strip);

	m_liveDuration = new CWndDuration(this);
	m_liveDuration->setObjectName("liveDuration");
	m_liveDuration->setFixedSize(100, 20);
	// The loop goes over the addresses of the members so that each new box is stored in the member
	// itself. The boxes belong to the window and are in no layout.
	for (QCheckBox **box : {&m_micIndicator, &m_playbackIndicator}) {
		*box = new QCheckBox(this);
		(*box)->setFixedSize(20, 16);
		(*box)->hide();
	}
	return m_bottomBar;
}

// May be called again: once the button exists it does nothing, and when the seam gives none the
// member stays null, so a later call tries again. It makes its own connection because
// ConnectRoomPanels may have run already.
void CMainFrame::AddTaviMovieButton()
{
	if (m_taviMovieButton || !m_bottomRow)
		return;
	m_taviMovieButton = LiveToolsSeamSlot::Get().CreateLiveButtonItem(
	    QString::fromUtf8("陪你看"), ":/UI/images/res/image.98312de2.svg");
	if (!m_taviMovieButton)
		return;
	m_taviMovieButton->setFixedSize(50, 60);
	// Index 0 puts it at the far left, before the games button.
	m_bottomRow->insertWidget(0, m_taviMovieButton);
	ConnectByName(m_taviMovieButton, SIGNAL(clicked()), this, SLOT(on_tavi_movie_clicked()));
}

void CMainFrame::ConnectRoomPanels()
{
	// The slots are found by name at run time, so renaming QueueGiftListTask or RequestGamesEntry
	// breaks this without a compile error.
	ConnectByName(m_leftToolsBar, SIGNAL(signal_login()), this, SLOT(QueueGiftListTask()));
	ConnectByName(m_leftToolsBar, SIGNAL(signal_login()), this, SLOT(RequestGamesEntry()));
	ConnectByName(m_gamesButton, SIGNAL(clicked()), this, SLOT(on_toggle_games()));
	// m_floatChat may exist before BuildWidgets runs, so the unique connection keeps a repeated
	// connect from sending each message twice. The docked chat below ends in the same slot.
	ConnectByName(m_floatChat, SIGNAL(signal_send_msg(bool, QString)), this,
		      SLOT(on_send_chat_message(bool, QString)), Qt::UniqueConnection);
	ConnectByName(m_floatChat, SIGNAL(signal_hide_btn_clicked()), this,
		      SLOT(on_interactive_chat_clicked_user()), Qt::UniqueConnection);
	ConnectByName(m_chatWgt, SIGNAL(signal_send_msg(bool, QString)), this,
		      SLOT(on_send_chat_message(bool, QString)), Qt::UniqueConnection);
	ConnectByName(m_chatWgt, SIGNAL(signal_show_suspension_interactive_dlg()), this,
		      SLOT(OpenFloatingChat()), Qt::UniqueConnection);
}

// Loads the gift list and asks for the service's switches on the worker thread, so that the
// interface does not wait for the network. The configuration then travels back to the window as a
// copy.
void CMainFrame::QueueGiftListTask()
{
	// The task can outlive the window; the guarded pointer turns null when the window is deleted.
	QPointer<CMainFrame> window(this);
	m_pWorkThreadPtr->enqueue([window]() {
		RoomPanelsSeamSlot::Get().LoadGiftList();
		MediaEncodeConfig answer;
		// When the request fails, the banner switch and m_clarityConfig keep their earlier values.
		if (CUserVoiceCall::GetInstance()->ReportEncodeSwitch(answer) != 0)
			return;
		/* The service decides whether gifts play banners over the preview; the adaptor
		 * drops gift banner units while the switch is off. */
		TaviMediaLinkAdaptor::get_instance().SetGiftTrayEnabled(answer.switch_gift_tray);
		/* The window is only dereferenced on its own thread, where it cannot be
		 * deleted under us. */
		QMetaObject::invokeMethod(qApp, [window, answer]() {
			// This runs from the application's event loop, possibly after the window is gone,
			// hence the test.
			if (window)
				window->m_clarityConfig = answer;
		});
	});
}

void CMainFrame::on_at_ta(QString nick)
{
	// The docked chat comes first, and the floating one only when it is missing or its column is
	// hidden. isHidden tells an explicit hide, so a minimized window still counts as showing its
	// column. With neither chat open the name is dropped.
	if (m_chatWgt && !m_rightColumn->isHidden())
		RoomPanelsSeamSlot::Get().ChatSetAtTA(m_chatWgt, nick);
	else if (m_floatChat && !m_floatChat->isHidden())
		RoomPanelsSeamSlot::Get().FloatSetAtTA(m_floatChat, nick);
}

void CMainFrame::OpenFloatingChat()
{
	// The lookup needs the full signature with its parentheses, while invokeMethod takes the bare
	// name. The direct call finishes the slot before the tool item is updated below, which happens
	// in both cases.
	if (metaObject()->indexOfSlot("on_interactive_chat_clicked()") >= 0)
		QMetaObject::invokeMethod(this, "on_interactive_chat_clicked",
					  Qt::DirectConnection);
	else
		LogSeamWait("on_interactive_chat_clicked", "main window");
	LiveToolsSeamSlot::Get().SetItemSelected(m_liveToolGroup, 0);
}
