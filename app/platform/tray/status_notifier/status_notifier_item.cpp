// SPDX-License-Identifier: MIT
#include "platform/tray/status_notifier/status_notifier_item.h"

#include <QAction>
#include <QActionEvent>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QTimer>
#include <QtEndian>

namespace platform::sni {

// Serves a tray icon and its QMenu to a D-Bus host. The stream operators fix the wire order of
// each struct, and RegisterTypes makes them known to QtDBus before objects using them are
// exported. MenuExporter numbers the menu's actions and answers the host's queries from their
// present state. Its event filter gathers menu changes, and a zero-interval timer then announces
// them in one signal. Clicks come back as ids and trigger the action from the event loop.
// StatusNotifierItem renders its pictures once, when it is built.
QDBusArgument &operator<<(QDBusArgument &argument, const IconPixmap &pixmap) {
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.argb;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, IconPixmap &pixmap) {
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.argb;
    argument.endStructure();
    return argument;
}

// Goes out as (sa(iiay)ss). The field order here is the wire format, so it must stay in step with
// the reading operator.
QDBusArgument &operator<<(QDBusArgument &argument, const ToolTip &toolTip) {
    argument.beginStructure();
    argument << toolTip.iconName << toolTip.pixmaps << toolTip.title << toolTip.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, ToolTip &toolTip) {
    argument.beginStructure();
    argument >> toolTip.iconName >> toolTip.pixmaps >> toolTip.title >> toolTip.text;
    argument.endStructure();
    return argument;
}

// The children go as variants, each holding a layout of its own: (ia{sv}av).
QDBusArgument &operator<<(QDBusArgument &argument, const MenuLayout &layout) {
    argument.beginStructure();
    argument << layout.id << layout.properties;
    // The element type is named up front so that an entry without children still sends a properly
    // typed empty array.
    argument.beginArray(QMetaType::fromType<QDBusVariant>());
    for (const MenuLayout &child : layout.children)
        argument << QDBusVariant(QVariant::fromValue(child));
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, MenuLayout &layout) {
    argument.beginStructure();
    argument >> layout.id >> layout.properties;
    // Elements are appended below, so a layout that is being reused must lose its old children
    // first.
    layout.children.clear();
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        MenuLayout childLayout;
        // A struct inside a variant arrives as a QDBusArgument still to be read; reading it calls
        // this operator again, one level deeper.
        qvariant_cast<QDBusArgument>(child.variant()) >> childLayout;
        layout.children.append(childLayout);
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const MenuItemProperties &item) {
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, MenuItemProperties &item) {
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const MenuItemPropertyNames &item) {
    argument.beginStructure();
    argument << item.id << item.names;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, MenuItemPropertyNames &item) {
    argument.beginStructure();
    argument >> item.id >> item.names;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const MenuEvent &event) {
    argument.beginStructure();
    argument << event.id << event.eventId << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, MenuEvent &event) {
    argument.beginStructure();
    argument >> event.id >> event.eventId >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}

void RegisterTypes() {
    qDBusRegisterMetaType<IconPixmap>();
    qDBusRegisterMetaType<IconPixmapList>();
    qDBusRegisterMetaType<ToolTip>();
    qDBusRegisterMetaType<MenuLayout>();
    qDBusRegisterMetaType<MenuItemProperties>();
    qDBusRegisterMetaType<MenuItemPropertiesList>();
    qDBusRegisterMetaType<MenuItemPropertyNames>();
    qDBusRegisterMetaType<MenuItemPropertyNamesList>();
    qDBusRegisterMetaType<MenuEvent>();
    qDBusRegisterMetaType<MenuEventList>();
    // QtDBus finds a slot's types by the names moc recorded, which are these aliases: without
    // them it leaves the slot out (EventGroup, which xfce4-panel calls, went missing).
    qRegisterMetaType<IconPixmapList>("platform::sni::IconPixmapList");
    qRegisterMetaType<MenuItemPropertiesList>("platform::sni::MenuItemPropertiesList");
    qRegisterMetaType<MenuItemPropertyNamesList>("platform::sni::MenuItemPropertyNamesList");
    qRegisterMetaType<MenuEventList>("platform::sni::MenuEventList");
}

// Renders the icon once per panel size. The ratio of 1.0 keeps high-DPI scaling out, and width and
// height come from the resulting image because an icon may yield less than the side asked for. An
// icon that renders nothing gives an empty list.
IconPixmapList PixmapsOf(const QIcon &icon) {
    IconPixmapList pixmaps;
    for (int side : {16, 22, 24, 32, 48, 64}) {
        const QImage image =
            icon.pixmap(QSize(side, side), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
        if (image.isNull())
            continue;
        IconPixmap pixmap{image.width(), image.height(), {}};
        pixmap.argb.resize(qsizetype(image.width()) * image.height() * 4);
        uchar *out = reinterpret_cast<uchar *>(pixmap.argb.data());
        for (int y = 0; y < image.height(); ++y) {
            const auto *line = reinterpret_cast<const quint32 *>(image.constScanLine(y));
            // Each pixel is one native 32-bit ARGB number; writing it big-endian puts the bytes in
            // the order A, R, G, B on any machine. 0x80FF0000 becomes 80 FF 00 00.
            for (int x = 0; x < image.width(); ++x, out += 4)
                qToBigEndian(line[x], out);
        }
        pixmaps.append(pixmap);
    }
    return pixmaps;
}

// Translates Qt's mnemonic marks in one pass: "&Save_as && exit" becomes "_Save__as & exit". A
// lone "&" at the very end marks nothing and is kept as it is.
QString MenuLabel(const QString &actionText) {
    QString label;
    for (qsizetype i = 0; i < actionText.size(); ++i) {
        const QChar c = actionText[i];
        if (c == QLatin1Char('_')) {
            label += QLatin1String("__");
        } else if (c == QLatin1Char('&') && i + 1 < actionText.size()) {
            ++i;
            label += actionText[i] == QLatin1Char('&') ? QStringLiteral("&")
                                                       : QLatin1Char('_') + actionText[i];
        } else {
            label += c;
        }
    }
    return label;
}

// --- the menu ----------------------------------------------------------------------------------

MenuExporter::MenuExporter(QMenu &menu, QObject *parent)
    : QObject(parent)
    , menu_(menu) {
    for (QAction *action : menu_.actions())
        addAction(action);
    // Records a starting state, so that the first property change is compared with it and sends
    // only the difference.
    rememberAllAnnounced();
    announcement_.setSingleShot(true);
    announcement_.setInterval(0);
    connect(&announcement_, &QTimer::timeout, this, &MenuExporter::announceChanges);
    menu_.installEventFilter(this);
}

QString MenuExporter::TextDirection() const {
    return QGuiApplication::layoutDirection() == Qt::RightToLeft ? QStringLiteral("rtl")
                                                                 : QStringLiteral("ltr");
}

// Counting up before use makes the first id 1, which leaves 0 to the menu itself. Both maps must
// be filled together, as lookups go either way.
void MenuExporter::addAction(QAction *action) {
    actions_.insert(++lastId_, action);
    ids_.insert(action, lastId_);
}

// An action deleted is removed from the menu first, so the map never holds a dangling one.
bool MenuExporter::eventFilter(QObject *watched, QEvent *event) {
    if (watched != &menu_)
        return false;
    switch (event->type()) {
    case QEvent::ActionAdded:
        addAction(static_cast<QActionEvent *>(event)->action());
        layoutChanged_ = true;
        break;
    case QEvent::ActionRemoved: {
        const int id = ids_.take(static_cast<QActionEvent *>(event)->action());
        actions_.remove(id);
        // The snapshot and any pending change go with the entry; otherwise a later announcement
        // could still name its id.
        announced_.remove(id);
        changedIds_.remove(id);
        layoutChanged_ = true;
        break;
    }
    case QEvent::ActionChanged:
        changedIds_.insert(ids_.value(static_cast<QActionEvent *>(event)->action()));
        break;
    default:
        return false;
    }
    // Starting a running timer restarts it, so a burst of changes ends in one announcement.
    announcement_.start();
    // The menu must still handle the event itself, so it is only observed here.
    return false;
}

// A new layout carries every property with it; otherwise only what changed is sent.
void MenuExporter::announceChanges() {
    if (!layoutChanged_) {
        announceProperties();
        return;
    }
    layoutChanged_ = false;
    changedIds_.clear();
    // The snapshot moves on with the layout, or the next property change would be compared with
    // outdated values.
    rememberAllAnnounced();
    Q_EMIT LayoutUpdated(++revision_, 0);
}

void MenuExporter::rememberAllAnnounced() {
    for (auto entry = actions_.cbegin(); entry != actions_.cend(); ++entry)
        announced_.insert(entry.key(), propertiesOf(entry.key(), {}));
}

// Compares each changed entry with its snapshot. Disabling an entry sends just enabled=false;
// turning it into a separator sends the new type and lists label and enabled as removed.
void MenuExporter::announceProperties() {
    MenuItemPropertiesList updated;
    MenuItemPropertyNamesList removed;
    for (int id : std::as_const(changedIds_)) {
        const QVariantMap now = propertiesOf(id, {});
        // A reference into the map, so the assignment below updates the snapshot; it has to wait
        // until both comparisons are done.
        QVariantMap &before = announced_[id];
        MenuItemProperties changed{id, {}};
        for (auto property = now.cbegin(); property != now.cend(); ++property)
            if (before.value(property.key()) != property.value())
                changed.properties.insert(property.key(), property.value());
        MenuItemPropertyNames gone{id, {}};
        for (auto property = before.cbegin(); property != before.cend(); ++property)
            if (!now.contains(property.key()))
                gone.names.append(property.key());
        before = now;
        if (!changed.properties.isEmpty())
            updated.append(changed);
        if (!gone.names.isEmpty())
            removed.append(gone);
    }
    changedIds_.clear();
    // An action also reports changes to things not exported here, such as its tool tip; those
    // leave the revision alone and send nothing.
    if (updated.isEmpty() && removed.isEmpty())
        return;
    ++revision_;
    Q_EMIT ItemsPropertiesUpdated(updated, removed);
}

// An empty name list means all properties. Names the entry lacks are left out, and an unknown id
// gives an empty map, so callers that must tell it apart check knownId.
QVariantMap MenuExporter::propertiesOf(int id, const QStringList &names) const {
    QVariantMap properties;
    if (id == 0) {
        properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    } else if (const QAction *action = actionOf(id)) {
        if (action->isSeparator()) {
            properties.insert(QStringLiteral("type"), QStringLiteral("separator"));
        } else {
            properties.insert(QStringLiteral("label"), MenuLabel(action->text()));
            properties.insert(QStringLiteral("enabled"), action->isEnabled());
        }
        properties.insert(QStringLiteral("visible"), action->isVisible());
    }
    if (names.isEmpty())
        return properties;
    QVariantMap wanted;
    for (const QString &name : names)
        if (properties.contains(name))
            wanted.insert(name, properties.value(name));
    return wanted;
}

uint MenuExporter::GetLayout(int parentId, int recursionDepth, const QStringList &propertyNames,
                             MenuLayout &layout) {
    // The error goes out in place of the normal reply, so the returned 0 never reaches the host.
    if (!knownId(parentId)) {
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("no menu entry %1").arg(parentId));
        return 0;
    }
    layout = {parentId, propertiesOf(parentId, propertyNames), {}};
    // Only the menu itself has children here, so depth 1 and depth -1 give the same answer and
    // depth 0 gives none. The loop follows the menu's order, which the hash of ids does not keep.
    if (parentId == 0 && recursionDepth != 0)
        for (const QAction *action : menu_.actions()) {
            const int id = ids_.value(action);
            layout.children.append({id, propertiesOf(id, propertyNames), {}});
        }
    return revision_;
}

// An empty id list asks for the menu itself and all its entries. Unknown ids are skipped without
// an error.
MenuItemPropertiesList MenuExporter::GetGroupProperties(const QList<int> &ids,
                                                        const QStringList &propertyNames) {
    QList<int> wanted = ids;
    if (wanted.isEmpty()) {
        wanted.append(0);
        for (const QAction *action : menu_.actions())
            wanted.append(ids_.value(action));
    }
    MenuItemPropertiesList items;
    for (int id : wanted)
        if (knownId(id))
            items.append({id, propertiesOf(id, propertyNames)});
    return items;
}

QDBusVariant MenuExporter::GetProperty(int id, const QString &name) {
    const QVariantMap properties = propertiesOf(id, {});
    // A known id is not enough: "label" of a separator, or of the menu itself, is an error too.
    if (!knownId(id) || !properties.contains(name)) {
        sendErrorReply(QDBusError::InvalidArgs,
                       QStringLiteral("no property %1 of menu entry %2").arg(name).arg(id));
        return {};
    }
    return QDBusVariant(properties.value(name));
}

// The action runs after the reply has gone: it may open a modal box, and the host must not
// wait for that.
bool MenuExporter::handleEvent(int id, const QString &eventId) {
    QAction *action = actionOf(id);
    if (id != 0 && !action)
        return false;
    // Other events, and clicks on disabled entries or separators, are accepted without effect.
    // With the action as the timer's context, a trigger still pending is dropped if the action is
    // destroyed first.
    if (action && eventId == QLatin1String("clicked") && action->isEnabled() &&
        !action->isSeparator())
        QTimer::singleShot(0, action, &QAction::trigger);
    return true;
}

void MenuExporter::Event(int id, const QString &eventId, const QDBusVariant &, uint) {
    if (!handleEvent(id, eventId))
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("no menu entry %1").arg(id));
}

// One unknown id does not stop the rest: the other events take effect, and the failed ids are
// returned.
QList<int> MenuExporter::EventGroup(const MenuEventList &events) {
    QList<int> idErrors;
    for (const MenuEvent &event : events)
        if (!handleEvent(event.id, event.eventId))
            idErrors.append(event.id);
    return idErrors;
}

// False tells the host that it need not fetch the layout again before showing the menu; changes
// are announced by signal instead.
bool MenuExporter::AboutToShow(int) {
    return false;
}

// The returned list names entries needing a refresh, which is none for the same reason as in
// AboutToShow; unknown ids go into idErrors.
QList<int> MenuExporter::AboutToShowGroup(const QList<int> &ids, QList<int> &idErrors) {
    idErrors.clear();
    for (int id : ids)
        if (!knownId(id))
            idErrors.append(id);
    return {};
}

// --- the icon ----------------------------------------------------------------------------------

StatusNotifierItem::StatusNotifierItem(const QIcon &icon, const QString &title, QMenu &menu,
                                       QObject *parent)
    : QObject(parent)
    , title_(title)
    , pixmaps_(PixmapsOf(icon))
    , menu_(menu) {}

QString StatusNotifierItem::Id() const {
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

void StatusNotifierItem::ContextMenu(int x, int y) {
    QMenu *menu = &menu_;
    // Deferred so that the host's call returns before the menu opens. The menu is the timer's
    // context, so nothing runs if it is destroyed meanwhile.
    QTimer::singleShot(0, menu, [menu, x, y] { menu->popup(QPoint(x, y)); });
}

// The empty slots still have to exist: a host that calls them gets a normal reply instead of an
// unknown-method error.
void StatusNotifierItem::Activate(int, int) {}

void StatusNotifierItem::SecondaryActivate(int, int) {}

void StatusNotifierItem::Scroll(int, const QString &) {}

} // namespace platform::sni
