/* The watch-together picker. */
#include "wnd-tavi-movie.h"

#include "live-dialog-style.h"
#include "movie-list.h"
#include "title-bar.h"
#include "wnd-remind.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>

// Lists the playable films and lets the user pick one, then leaves the choice for the caller to
// read after the dialog closes. The constructor filters the films into films_ and adds one list
// row for each, so row i stands for films_[i], and the getters rely on that match. The button and
// a double click end in accept(), the title bar's close in reject(). The getters read the list and
// films_ directly, so they must be called before the dialog is destroyed.
CWndTaviMovie::CWndTaviMovie(zub_data_array_t *films, QWidget *parent)
    : QDialog(parent), films_(movie::PlayableFilms(films))
{
	MakeToolDialog(this);
	// Built without a parent; CreateDialogPanel below receives it once it is filled.
	auto *layout = new QVBoxLayout;
	layout->setContentsMargins(0, 0, 0, 25);
	title_bar_ =
	    CreateDialogTitleBar(this, QString::fromUtf8("陪你看"),
				 DialogTextStyle(14, 500, "212,212,212,0.9", "0,0,0,0", true));
	layout->addWidget(title_bar_);

	list_ = new QListWidget;
	list_->setObjectName("movie_list");
	list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
	list_->setStyleSheet(
	    "QListWidget { border: none; background: transparent; outline: none; }"
	    "QListWidget::item { height: 30px; padding-left: 20px; border-radius: 5px; "
	    "color: rgba(212,212,212,0.9); }"
	    "QListWidget::item:hover, QListWidget::item:selected:active { background: "
	    "rgb(156,156,156); color: rgba(212,212,212,0.9); }"
	    "QScrollBar:vertical { width: 4px; background: transparent; }"
	    "QScrollBar::handle:vertical { background: rgba(120,120,120,1); border-radius: 2px; }");
	// The number shown counts from 1 while the index counts from 0: films_[0] gets number 1.
	// Sorting or filtering the rows here alone would make GetSelectedId return another film's id.
	for (size_t i = 0; i < films_.size(); i++)
		list_->addItem(movie::FilmRowText(static_cast<int>(i) + 1,
						  zub_data_get_string(films_[i], "name")));
	layout->addWidget(list_);
	layout->addStretch();

	// The extra rules come after GreyButtonStyle(), because of two rules of equal weight the later
	// one wins in a style sheet.
	ok_button_ = CreateToolButton(120, 36, QString::fromUtf8("添加电影"),
				      GreyButtonStyle() +
					  "QToolButton { font-size: 13px; } QToolButton:hover, "
					  "QToolButton:pressed { background: rgba(80,80,80,1); }");
	ok_button_->setObjectName("add_movie_btn");
	auto *row = new QHBoxLayout;
	row->setContentsMargins(70, 0, 70, 0);
	row->addStretch();
	row->addWidget(ok_button_);
	row->addStretch();
	layout->addLayout(row);
	CreateDialogPanel(
	    this, QPoint(40, 40), QSize(400, 240),
	    "QFrame#dialog_panel { background: rgba(46,46,46,1); border-radius: 2px; }", layout);
	adjustSize();

	connect(ok_button_, &QToolButton::clicked, this, &CWndTaviMovie::on_ok_clicked);
	connect(title_bar_, &CTitleBar::OnClose, this, &CWndTaviMovie::on_cancel_clicked);
	connect(list_, &QListWidget::itemDoubleClicked, this, &CWndTaviMovie::doubleclicked);
}

CWndTaviMovie::~CWndTaviMovie()
{
	movie::ReleaseFilms(films_);
}

// Asks for the selection and not the current row, since a list can have a current row with nothing
// selected. The list keeps its default single selection, so the first selected item is the only
// one.
int CWndTaviMovie::SelectedRow() const
{
	const QList<QListWidgetItem *> selected = list_->selectedItems();
	return selected.isEmpty() ? -1 : list_->row(selected.first());
}

zub_data_array_t *CWndTaviMovie::GetPlaylist() const
{
	return movie::BuildPlaylist(films_);
}

// A result of 0 can mean the first film or no selection; GetSelectedId tells them apart by
// returning null.
int CWndTaviMovie::GetCurrentRow() const
{
	const int row = SelectedRow();
	return row < 0 ? 0 : row;
}

const char *CWndTaviMovie::GetSelectedId() const
{
	const int row = SelectedRow();
	if (row < 0 || row >= static_cast<int>(films_.size()))
		return nullptr;
	return zub_data_get_string(films_[row], "id");
}

void CWndTaviMovie::on_ok_clicked()
{
	if (SelectedRow() >= 0) {
		accept();
		return;
	}
	// Without a selection the dialog is not accepted; the user is asked to choose a film.
	CWndRemind::Ask(QString::fromUtf8("提示"), QString::fromUtf8("请选择一部电影"), this,
			"确定");
}

void CWndTaviMovie::on_cancel_clicked()
{
	reject();
}

// No selection check as in on_ok_clicked: the signal comes from a row, and the first press of a
// plain double click selects it.
void CWndTaviMovie::doubleclicked(QListWidgetItem *)
{
	accept();
}
