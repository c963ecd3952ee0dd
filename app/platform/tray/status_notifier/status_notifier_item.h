// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <QVariantMap>

class QAction;
class QDBusArgument;
class QMenu;

namespace platform::sni {

// One picture of an icon as hosts want it: ARGB32, each pixel in network byte order.
struct IconPixmap {
    qint32 width = 0;
    qint32 height = 0;
    QByteArray argb;
};
using IconPixmapList = QList<IconPixmap>;

struct ToolTip {
    QString iconName;
    IconPixmapList pixmaps;
    QString title;
    QString text;
};

// A menu entry and its children, as the menu protocol lays them out.
struct MenuLayout {
    qint32 id = 0;
    QVariantMap properties;
    QList<MenuLayout> children;
};

struct MenuItemProperties {
    qint32 id = 0;
    QVariantMap properties;
};
using MenuItemPropertiesList = QList<MenuItemProperties>;

struct MenuItemPropertyNames {
    qint32 id = 0;
    QStringList names;
};
using MenuItemPropertyNamesList = QList<MenuItemPropertyNames>;

struct MenuEvent {
    qint32 id = 0;
    QString eventId;
    QDBusVariant data;
    quint32 timestamp = 0;
};
using MenuEventList = QList<MenuEvent>;

QDBusArgument &operator<<(QDBusArgument &argument, const IconPixmap &pixmap);
const QDBusArgument &operator>>(const QDBusArgument &argument, IconPixmap &pixmap);
QDBusArgument &operator<<(QDBusArgument &argument, const ToolTip &toolTip);
const QDBusArgument &operator>>(const QDBusArgument &argument, ToolTip &toolTip);
QDBusArgument &operator<<(QDBusArgument &argument, const MenuLayout &layout);
const QDBusArgument &operator>>(const QDBusArgument &argument, MenuLayout &layout);
QDBusArgument &operator<<(QDBusArgument &argument, const MenuItemProperties &item);
const QDBusArgument &operator>>(const QDBusArgument &argument, MenuItemProperties &item);
QDBusArgument &operator<<(QDBusArgument &argument, const MenuItemPropertyNames &item);
const QDBusArgument &operator>>(const QDBusArgument &argument, MenuItemPropertyNames &item);
QDBusArgument &operator<<(QDBusArgument &argument, const MenuEvent &event);
const QDBusArgument &operator>>(const QDBusArgument &argument, MenuEvent &event);

// The icon's pictures at the sizes panels use.
IconPixmapList PixmapsOf(const QIcon &icon);

// A menu label in the protocol's spelling: "_" marks the mnemonic, "__" is an underscore.
QString MenuLabel(const QString &actionText);

// Makes the types above known to Qt's D-Bus marshalling; safe to call more than once.
void RegisterTypes();

// Exports a QMenu over D-Bus (com.canonical.dbusmenu), so that the host draws it. 0 is the menu
// itself; each action keeps the id it got when it came into the menu, wherever it moves, and
// its id is never given to another. The host is told of every change it shows: entries added or
// removed (LayoutUpdated), a label, enabled or visible state changed (ItemsPropertiesUpdated).
class MenuExporter final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ Version CONSTANT)
    Q_PROPERTY(QString TextDirection READ TextDirection CONSTANT)
    Q_PROPERTY(QString Status READ Status CONSTANT)
    Q_PROPERTY(QStringList IconThemePath READ IconThemePath CONSTANT)

public:
    explicit MenuExporter(QMenu &menu, QObject *parent = nullptr);

    uint Version() const { return 3; }
    QString TextDirection() const;
    QString Status() const { return QStringLiteral("normal"); }
    QStringList IconThemePath() const { return {}; }

public Q_SLOTS:
    uint GetLayout(int parentId, int recursionDepth, const QStringList &propertyNames,
                   platform::sni::MenuLayout &layout);
    platform::sni::MenuItemPropertiesList GetGroupProperties(const QList<int> &ids,
                                                             const QStringList &propertyNames);
    QDBusVariant GetProperty(int id, const QString &name);
    void Event(int id, const QString &eventId, const QDBusVariant &data, uint timestamp);
    QList<int> EventGroup(const platform::sni::MenuEventList &events);
    bool AboutToShow(int id);
    QList<int> AboutToShowGroup(const QList<int> &ids, QList<int> &idErrors);

Q_SIGNALS:
    void ItemsPropertiesUpdated(const platform::sni::MenuItemPropertiesList &updated,
                                const platform::sni::MenuItemPropertyNamesList &removed);
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

private:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void addAction(QAction *action);
    void announceChanges();
    void announceProperties();
    void rememberAllAnnounced();
    QAction *actionOf(int id) const { return actions_.value(id); }
    bool knownId(int id) const { return id == 0 || actionOf(id) != nullptr; }
    QVariantMap propertiesOf(int id, const QStringList &names) const;
    bool handleEvent(int id, const QString &eventId);

    QMenu &menu_;
    QHash<int, QAction *> actions_;
    QHash<const QAction *, int> ids_;
    int lastId_ = 0;
    uint revision_ = 1; // of the layout, properties included; a host compares it with its own
    // What the host was last told of each entry: a change sends only what differs.
    QHash<int, QVariantMap> announced_;
    // Changes are gathered until the event loop comes round, then announced at once.
    bool layoutChanged_ = false;
    QSet<int> changedIds_;
    QTimer announcement_;
};

// The icon itself (org.kde.StatusNotifierItem). Left and middle clicks do nothing; the host
// opens the exported menu on a right click, or asks for ours with ContextMenu.
class StatusNotifierItem final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ Category CONSTANT)
    Q_PROPERTY(QString Id READ Id CONSTANT)
    Q_PROPERTY(QString Title READ Title CONSTANT)
    Q_PROPERTY(QString Status READ Status CONSTANT)
    Q_PROPERTY(int WindowId READ WindowId CONSTANT)
    Q_PROPERTY(QString IconThemePath READ Empty CONSTANT)
    Q_PROPERTY(QString IconName READ Empty CONSTANT)
    Q_PROPERTY(platform::sni::IconPixmapList IconPixmap READ IconPixmap CONSTANT)
    Q_PROPERTY(QString OverlayIconName READ Empty CONSTANT)
    Q_PROPERTY(platform::sni::IconPixmapList OverlayIconPixmap READ NoPixmaps CONSTANT)
    Q_PROPERTY(QString AttentionIconName READ Empty CONSTANT)
    Q_PROPERTY(platform::sni::IconPixmapList AttentionIconPixmap READ NoPixmaps CONSTANT)
    Q_PROPERTY(QString AttentionMovieName READ Empty CONSTANT)
    Q_PROPERTY(platform::sni::ToolTip ToolTip READ ToolTip CONSTANT)
    Q_PROPERTY(bool ItemIsMenu READ ItemIsMenu CONSTANT)
    Q_PROPERTY(QDBusObjectPath Menu READ Menu CONSTANT)

public:
    static constexpr const char *ObjectPath = "/StatusNotifierItem";
    static constexpr const char *MenuPath = "/StatusNotifierItem/Menu";

    StatusNotifierItem(const QIcon &icon, const QString &title, QMenu &menu,
                       QObject *parent = nullptr);

    QString Category() const { return QStringLiteral("ApplicationStatus"); }
    QString Id() const;
    QString Title() const { return title_; }
    QString Status() const { return QStringLiteral("Active"); }
    int WindowId() const { return 0; }
    QString Empty() const { return {}; }
    platform::sni::IconPixmapList IconPixmap() const { return pixmaps_; }
    platform::sni::IconPixmapList NoPixmaps() const { return {}; }
    platform::sni::ToolTip ToolTip() const { return {{}, {}, title_, {}}; }
    // With true, hosts would open the menu on a left click too.
    bool ItemIsMenu() const { return false; }
    QDBusObjectPath Menu() const { return QDBusObjectPath(QLatin1String(MenuPath)); }

public Q_SLOTS:
    void ContextMenu(int x, int y);
    void Activate(int x, int y);
    void SecondaryActivate(int x, int y);
    void Scroll(int delta, const QString &orientation);

Q_SIGNALS:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString &status);

private:
    QString title_;
    IconPixmapList pixmaps_;
    QMenu &menu_;
};

} // namespace platform::sni

Q_DECLARE_METATYPE(platform::sni::IconPixmap)
Q_DECLARE_METATYPE(platform::sni::ToolTip)
Q_DECLARE_METATYPE(platform::sni::MenuLayout)
Q_DECLARE_METATYPE(platform::sni::MenuItemProperties)
Q_DECLARE_METATYPE(platform::sni::MenuItemPropertyNames)
Q_DECLARE_METATYPE(platform::sni::MenuEvent)
