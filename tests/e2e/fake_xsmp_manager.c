/* A stand-in for an X session manager (XSMP over ICE), for the end-to-end
 * tests. Listens on ICE's local socket, accepts any client on this host, and
 * reports on standard output, one line each:
 *   listening NETWORK_IDS      (the local ones, for SESSION_MANAGER)
 *   registered ID PREVIOUS     (PREVIOUS is "-" without one)
 *   property NAME TYPE VALUE...
 *   done SUCCESS               (SaveYourselfDone)
 *   interact-done CANCEL
 *   closed                     (the client closed the connection)
 *   lost                       (the connection failed without a close)
 * Commands on standard input, one a line, go to the last client:
 *   save TYPE SHUTDOWN INTERACT FAST   (SaveYourself, numbers as in SM.h)
 *   phase2 | interact | die | cancel | complete
 *   partial   (the first bytes of a message, and nothing more)
 *   huge      (a header announcing a message of a gigabyte)
 */
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// client_ice is set when a connection is accepted, client only once the session protocol starts on
// it. In between, client is still null and commands are answered with "no-client".
static SmsConn client;
static IceConn client_ice;
static int clients;

static Bool any_host(char *host) {
    (void)host;
    return True;
}

// A new ID is issued even when the client names a previous one. Both strings are freed here: the
// generated ID or its strdup replacement, and previous, which may be null.
static Status on_register(SmsConn conn, SmPointer data, char *previous) {
    (void)data;
    char *id = SmsGenerateClientID(conn);
    if (!id) id = strdup("fake-client");
    printf("registered %s %s\n", id, previous ? previous : "-");
    Status status = SmsRegisterClientReply(conn, id);
    free(id);
    free(previous);
    return status;
}

// The handler owns what it is given: each property is freed in the loop and the array after it. A
// CARD8 value prints as a number, so a byte of 2 shows as "2", and an empty one as -1. Other
// values print by length, since they need not end in a zero byte.
static void on_properties(SmsConn conn, SmPointer data, int count, SmProp **props) {
    (void)conn;
    (void)data;
    for (int i = 0; i < count; ++i) {
        printf("property %s %s", props[i]->name, props[i]->type);
        for (int v = 0; v < props[i]->num_vals; ++v) {
            const SmPropValue *value = &props[i]->vals[v];
            if (strcmp(props[i]->type, SmCARD8) == 0)
                printf(" %d", value->length ? ((unsigned char *)value->value)[0] : -1);
            else
                printf(" %.*s", value->length, (char *)value->value);
        }
        printf("\n");
        SmFreeProperty(props[i]);
    }
    free(props);
}

static void on_done(SmsConn conn, SmPointer data, Bool success) {
    (void)conn;
    (void)data;
    printf("done %d\n", success ? 1 : 0);
}

// Permission is given at once, without a queue, as only one client is served at a time. The
// interact command sends the same message unasked.
static void on_interact_request(SmsConn conn, SmPointer data, int type) {
    (void)data;
    (void)type;
    SmsInteract(conn);
}

static void on_interact_done(SmsConn conn, SmPointer data, Bool cancel) {
    (void)conn;
    (void)data;
    printf("interact-done %d\n", cancel ? 1 : 0);
}

// Answered at once too: there are no other clients whose first phase must finish before.
static void on_phase2_request(SmsConn conn, SmPointer data) {
    (void)data;
    SmsSaveYourselfPhase2(conn);
}

// A save that the client itself asks for is not started; saves come from the save command.
static void on_save_request(SmsConn conn, SmPointer data, int type, Bool shutdown, int style,
                            Bool fast, Bool global) {
    (void)conn, (void)data, (void)type, (void)shutdown, (void)style, (void)fast, (void)global;
}

// The session layer is cleaned up before the ICE connection beneath it is closed. Negotiation is
// switched off so that the close does not wait for the other side's consent. Both pointers are
// cleared because command() and the main loop test them.
static void forget_client(void) {
    if (client) SmsCleanUp(client);
    if (client_ice) {
        IceSetShutdownNegotiation(client_ice, False);
        IceCloseConnection(client_ice);
    }
    client = NULL;
    client_ice = NULL;
}

static void on_close(SmsConn conn, SmPointer data, int count, char **reasons) {
    (void)conn;
    (void)data;
    SmFreeReasons(count, reasons);
    printf("closed\n");
    forget_client();
}

// Nothing is stored, so there is nothing to delete, but the names belong to the handler and must
// be freed.
static void on_delete(SmsConn conn, SmPointer data, int count, char **names) {
    (void)conn;
    (void)data;
    for (int i = 0; i < count; ++i) free(names[i]);
    free(names);
}

// Always an empty list, since on_properties prints properties without keeping them.
static void on_get(SmsConn conn, SmPointer data) {
    (void)data;
    SmsReturnProperties(conn, 0, NULL);
}

// Runs from inside IceProcessMessages when a client starts the session protocol. The mask must
// name each callback that is filled in, so a new handler needs both. Returning 1 accepts the
// client.
static Status on_new_client(SmsConn conn, SmPointer data, unsigned long *mask,
                            SmsCallbacks *callbacks, char **failure) {
    (void)data;
    (void)failure;
    memset(callbacks, 0, sizeof *callbacks);
    callbacks->register_client.callback = on_register;
    callbacks->interact_request.callback = on_interact_request;
    callbacks->interact_done.callback = on_interact_done;
    callbacks->save_yourself_request.callback = on_save_request;
    callbacks->save_yourself_phase2_request.callback = on_phase2_request;
    callbacks->save_yourself_done.callback = on_done;
    callbacks->close_connection.callback = on_close;
    callbacks->set_properties.callback = on_properties;
    callbacks->delete_properties.callback = on_delete;
    callbacks->get_properties.callback = on_get;
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask |
            SmsSaveYourselfDoneProcMask | SmsCloseConnectionProcMask |
            SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask | SmsGetPropertiesProcMask;
    client = conn;
    clients++;
    return 1;
}

// ICElib's default handler exits the process. Returning instead lets IceProcessMessages report the
// error, and the main loop prints "lost" and carries on.
static void ignore_io_error(IceConn conn) { (void)conn; }

static void command(char *line) {
    // Without a newline, strcspn gives the string's length and the write only replaces the final
    // zero.
    line[strcspn(line, "\n")] = 0;
    if (!client) {
        printf("no-client %s\n", line);
        return;
    }
    int type, shutdown, style, fast;
    // All four numbers are needed: "save 1 1" matches only two and ends up as "unknown".
    if (sscanf(line, "save %d %d %d %d", &type, &shutdown, &style, &fast) == 4) {
        SmsSaveYourself(client, type, shutdown, style, fast);
    } else if (strcmp(line, "phase2") == 0) {
        SmsSaveYourselfPhase2(client);
    } else if (strcmp(line, "interact") == 0) {
        SmsInteract(client);
    } else if (strcmp(line, "die") == 0) {
        SmsDie(client);
    } else if (strcmp(line, "cancel") == 0) {
        SmsShutdownCancelled(client);
    } else if (strcmp(line, "complete") == 0) {
        SmsSaveComplete(client);
    } else if (strcmp(line, "partial") == 0) {
        // Messages still in ICE's buffer go out first, as the direct write to the socket would
        // otherwise overtake them.
        IceFlush(client_ice);
        (void)!write(IceConnectionNumber(client_ice), "\x03\x07\x00", 3);
    } else if (strcmp(line, "huge") == 0) {
        IceFlush(client_ice);
        (void)!write(IceConnectionNumber(client_ice), "\x03\x07\x00\x00\x40\x00\x00\x40", 8);
    } else {
        printf("unknown %s\n", line);
    }
    // The calls above may leave their message in ICE's buffer; without this the client might not
    // see it until later.
    IceFlush(client_ice);
}

int main(void) {
    // Output to a pipe is fully buffered by default, and a test waiting for a line would not get
    // it in time.
    setvbuf(stdout, NULL, _IOLBF, 0);
    char error[256] = "";
    IceSetIOErrorHandler(ignore_io_error);
    if (!SmsInitialize("fake", "1.0", on_new_client, NULL, any_host, sizeof error, error)) {
        fprintf(stderr, "SmsInitialize: %s\n", error);
        return 1;
    }
    int count = 0;
    IceListenObj *listeners = NULL;
    if (!IceListenForConnections(&count, &listeners, sizeof error, error)) {
        fprintf(stderr, "IceListenForConnections: %s\n", error);
        return 1;
    }
    char ids[4096] = "";
    for (int i = 0; i < count; ++i) {
        IceSetHostBasedAuthProc(listeners[i], any_host);
        char *id = IceGetListenConnectionString(listeners[i]);
        // Only local addresses are announced, joined by commas; other listeners still accept
        // connections. The size passed to strncat leaves room for the final zero, so a list that
        // is too long is cut.
        if (strncmp(id, "local/", 6) == 0 || strncmp(id, "unix/", 5) == 0) {
            if (*ids) strncat(ids, ",", sizeof ids - strlen(ids) - 1);
            strncat(ids, id, sizeof ids - strlen(ids) - 1);
        }
        free(id);
    }
    // Printed once the sockets are listening, so a client may be started as soon as this line is
    // read.
    printf("listening %s\n", ids);

    for (;;) {
        // Slot 0 is standard input, listener i has slot 1 + i, and the client, if there is one,
        // comes after the listeners.
        struct pollfd fds[66];
        int n = 0;
        fds[n++] = (struct pollfd){.fd = 0, .events = POLLIN};
        for (int i = 0; i < count && n < 64; ++i)
            fds[n++] = (struct pollfd){.fd = IceGetListenConnectionNumber(listeners[i]), .events = POLLIN};
        int client_slot = -1;
        if (client_ice) {
            client_slot = n;
            fds[n++] = (struct pollfd){.fd = IceConnectionNumber(client_ice), .events = POLLIN};
        }
        // An interrupted poll leaves nothing to read from the slots, so the round starts again.
        if (poll(fds, n, -1) < 0) continue;
        if (fds[0].revents) {
            char line[256];
            // Closing standard input ends the program with status 0.
            if (!fgets(line, sizeof line, stdin)) return 0;
            command(line);
        }
        for (int i = 0; i < count; ++i) {
            if (!(fds[1 + i].revents & POLLIN)) continue;
            IceAcceptStatus status;
            IceConn conn = IceAcceptConnection(listeners[i], &status);
            if (!conn) continue;
            // One client at a time: the newest.
            if (client_ice) forget_client();
            client_ice = conn;
            // The ICE handshake is run to its end here, and commands wait meanwhile. A failed read
            // leaves the loop, since the status could otherwise stay pending for good.
            while (IceConnectionStatus(conn) == IceConnectPending)
                if (IceProcessMessages(conn, NULL, NULL) != IceProcessMessagesSuccess) break;
        }
        // A client accepted in this round after none was connected had no slot in the poll, so its
        // messages wait for the next one.
        if (client_slot >= 0 && client_ice && fds[client_slot].revents) {
            // Only a broken connection is reported here; an orderly close has already been printed
            // by on_close.
            if (IceProcessMessages(client_ice, NULL, NULL) == IceProcessMessagesIOError) {
                printf("lost\n");
                forget_client();
            }
        }
    }
}
