import QtQuick 2.15
import QtLocation 5.15
import QtPositioning 5.15

// The street map with the vehicle marker. The widget attaches the tile plugin once it knows
// the tile settings and moves the marker and the centre.
Item {
    id: root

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

        MapQuickItem {
            id: marker
            objectName: "marker"
            visible: map.zoomLevel >= 1
            anchorPoint.x: picker.width / 2
            anchorPoint.y: picker.height / 2
            sourceItem: Image {
                id: picker
                source: "qrc:/resource/location_picker.png"
            }
        }
    }
}
