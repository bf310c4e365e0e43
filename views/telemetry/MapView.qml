import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

// The street map with the vehicle marker and the route of what plays. The widget attaches the
// tile plugin once it knows the tile settings, moves the marker and the centre and hands over
// the route; a tap near the route is reported for the widget to seek.
Item {
    id: root

    // A tap on the map: where, and how many metres a finger's width (16 pixels) spans there.
    signal tapped(var coordinate, var toleranceMetres)

    // `path`: coordinates in time order; `events`: objects with `coordinate` and `label`.
    // `fit` false leaves the view where it is (a hidden map asks for no tiles).
    function showRoute(path, events, fit) {
        route.path = path;
        route.requestPaint();
        routeEvents.model = events;
        if (path.length === 0 || !fit)
            return;
        // One point has no extent to fit: centre on it instead.
        if (path.length === 1)
            map.center = path[0];
        else
            map.fitViewportToGeoShape(QtPositioning.rectangle(path), 24);
    }

    Map {
        id: map
        objectName: "map"
        anchors.fill: parent
        color: "#e8e4dc"
        copyrightsVisible: true
        // The street layer covers zoom 0 to 17; the marker shows from zoom 1.
        minimumZoomLevel: 0
        maximumZoomLevel: 17

        onSupportedMapTypesChanged: {
            for (var i = 0; i < supportedMapTypes.length; ++i) {
                if (supportedMapTypes[i].style === MapType.CustomMap) {
                    activeMapType = supportedMapTypes[i];
                    break;
                }
            }
        }

        // The route as a line over the tiles, drawn on a canvas so it shows with every scene graph
        // backend (the software one draws no map polylines) and on the plain background when no
        // tile is there.
        Canvas {
            id: route
            objectName: "route"
            anchors.fill: parent
            z: 1
            property var path: []

            onPaint: {
                var ctx = getContext("2d");
                ctx.reset();
                if (path.length < 2)
                    return;
                ctx.lineWidth = 4;
                ctx.lineJoin = "round";
                ctx.lineCap = "round";
                ctx.strokeStyle = "#1f6fe0";
                ctx.beginPath();
                for (var i = 0; i < path.length; ++i) {
                    var p = map.fromCoordinate(path[i], false);
                    if (i === 0)
                        ctx.moveTo(p.x, p.y);
                    else
                        ctx.lineTo(p.x, p.y);
                }
                ctx.stroke();
            }

            Connections {
                target: map
                function onCenterChanged() { route.requestPaint(); }
                function onZoomLevelChanged() { route.requestPaint(); }
                function onWidthChanged() { route.requestPaint(); }
                function onHeightChanged() { route.requestPaint(); }
            }
        }

        MapItemView {
            id: routeEvents
            objectName: "routeEvents"
            delegate: MapQuickItem {
                z: 2
                coordinate: modelData.coordinate
                anchorPoint.x: 7
                anchorPoint.y: 7
                sourceItem: Row {
                    spacing: 3
                    Rectangle {
                        width: 14
                        height: 14
                        radius: 7
                        color: "#e0302a"
                        border.color: "white"
                        border.width: 2
                    }
                    Text {
                        text: modelData.label
                        color: "#a01810"
                        font.pixelSize: 11
                        font.bold: true
                        style: Text.Outline
                        styleColor: "white"
                    }
                }
            }
        }

        TapHandler {
            onTapped: {
                var at = map.toCoordinate(eventPoint.position);
                var beside = map.toCoordinate(Qt.point(eventPoint.position.x + 16,
                                                       eventPoint.position.y));
                root.tapped(at, at.distanceTo(beside));
            }
        }

        MapQuickItem {
            id: marker
            objectName: "marker"
            z: 2
            // False between opening other media and their first position.
            property bool hasPosition: true
            visible: hasPosition && map.zoomLevel >= 1
            anchorPoint.x: picker.width / 2
            anchorPoint.y: picker.height / 2
            sourceItem: Image {
                id: picker
                source: "qrc:/resource/location_picker.png"
            }
        }
    }

    // Says so when the map cannot load its tiles; the widget sets the text.
    Rectangle {
        id: notice
        objectName: "tileNotice"
        property alias text: noticeText.text
        visible: text.length > 0
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 6
        height: noticeText.implicitHeight + 12
        radius: 3
        color: "#e0302824"
        border.color: "#e69628"

        Text {
            id: noticeText
            anchors.fill: parent
            anchors.margins: 6
            wrapMode: Text.WordWrap
            color: "#f0f0f0"
            font.pixelSize: 11
        }
    }
}
