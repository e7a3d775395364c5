/* A window that offers one file by drag and drop, for the end-to-end tests.
 *   drag_source FILE-URI X Y   (the window's place on the screen, 200 x 200)
 * Built by the tests against GTK 3. */
#include <gtk/gtk.h>
#include <stdlib.h>

static void give_uri(GtkWidget* widget, GdkDragContext* context, GtkSelectionData* data,
                     guint info, guint time, gpointer uri) {
    gchar* uris[] = {uri, NULL};
    gtk_selection_data_set_uris(data, uris);
}

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    if (argc != 4) return 2;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "drag source");
    gtk_window_set_default_size(GTK_WINDOW(window), 200, 200);
    gtk_window_move(GTK_WINDOW(window), atoi(argv[2]), atoi(argv[3]));
    GtkWidget* area = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(window), area);
    GtkTargetEntry targets[] = {{"text/uri-list", 0, 0}};
    gtk_drag_source_set(area, GDK_BUTTON1_MASK, targets, 1, GDK_ACTION_COPY);
    g_signal_connect(area, "drag-data-get", G_CALLBACK(give_uri), argv[1]);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
