'use strict';

// The real-time endpoint of the local room service: the "graphql-ws" protocol on /graphql/realtime.
//
//   client                                   service
//   upgrade ?header=B64({Authorization,host})&payload=e30=, Sec-WebSocket-Protocol: graphql-ws
//   {"type":"connection_init"}        ->
//                                     <-     connection_ack, then ka every --ka-ms
//                                            (bad token: connection_error, errorCode 401)
//   start {id, payload:{data, extensions:{authorization}}} ->
//                                     <-     start_ack (bad document: error 400; bad token: error 401)
//                                     <-     data {id, payload:{data:{FIELD:{...}}}} per notification
//   stop {id}                         ->
//                                     <-     complete {id}
//
// Notifications come from the mutations through ctx.bus ('notify', {clientId, field, value}); each
// subscriber's own selection is run over {FIELD: value} by the GraphQL engine. The control commands
// below let tests publish anything and provoke every odd answer the client must survive.

const { WebSocketServer } = require('ws');
const { parse, validate, execute, getOperationAST } = require('graphql');

const PATH = '/graphql/realtime';
const PROTOCOL = 'graphql-ws';

// Payload type of each notification type, for published values that do not name their own.
const PAYLOAD_TYPES = {
    receiveRoomNotification: {
        enterUser: 'EnterUserPayload',
        leaveUser: 'LeaveUserPayload',
        chat: 'ChatPayload',
        recording: 'RecordingPayload',
        client: 'RoomClientPayload',
        updateRoom: 'UpdateRoomPayload',
    },
    receiveClientNotification: {
        connectionRequest: 'ConnectionRequestPayload',
        client: 'ClientPayload',
        forceLeaveRoom: 'ForceLeaveRoomPayload',
        linkInvitation: 'LinkInvitationPayload',
    },
};

function decodeBase64Json(text) {
    if (typeof text !== 'string' || !/^[A-Za-z0-9+/]*={0,2}$/.test(text)) return { ok: false };
    const raw = Buffer.from(text, 'base64').toString('utf8');
    try {
        return { ok: true, raw, value: JSON.parse(raw) };
    } catch (e) {
        return { ok: false, raw };
    }
}

function errorFrame(type, id, errorCode, message, errorType) {
    const frame = { type, payload: { errors: [{ errorType, errorCode, message }] } };
    if (id !== undefined && id !== null) frame.id = id;
    return frame;
}

function withTypename(field, value) {
    if (!value || typeof value !== 'object' || !value.payload || typeof value.payload !== 'object') return value;
    if (value.payload.__typename) return value;
    const typename = (PAYLOAD_TYPES[field] || {})[value.type];
    return typename ? { ...value, payload: { __typename: typename, ...value.payload } } : value;
}

function attach(ctx) {
    const { server, schema, bus, options, authorize } = ctx;
    const kaMs = Number(options && options.kaMs) > 0 ? Number(options.kaMs) : 60000;
    const wss = new WebSocketServer({ noServer: true, handleProtocols: () => PROTOCOL });
    const connections = new Map(); // connection number -> connection
    let nextConnection = 1;
    const switches = { withholdStartAck: false, stopKa: false };
    // Refused WebSocket upgrades: token -> until (ms). Client ids are matched through the tokens their
    // subscriptions came with.
    const refusedTokens = new Map();
    const tokensOfClient = new Map(); // clientId -> Set of tokens
    const refusedAtMs = []; // wall-clock times of the refused upgrades

    function send(conn, frame) {
        if (conn.ws.readyState !== conn.ws.OPEN) return false;
        conn.ws.send(typeof frame === 'string' ? frame : JSON.stringify(frame));
        return true;
    }

    function startKa(conn) {
        if (conn.kaTimer) return;
        conn.kaTimer = setInterval(() => {
            if (!switches.stopKa && !conn.kaStopped) send(conn, { type: 'ka' });
        }, kaMs);
        conn.kaTimer.unref();
    }

    function stopKa(conn) {
        if (conn.kaTimer) clearInterval(conn.kaTimer);
        conn.kaTimer = null;
    }

    function onInit(conn) {
        conn.account = authorize(conn.token);
        if (!conn.account) {
            send(conn, errorFrame('connection_error', null, 401, 'Unauthorized', 'UnauthorizedException'));
            return;
        }
        conn.acked = true;
        send(conn, { type: 'connection_ack', payload: { connectionTimeoutMs: kaMs * 5 } });
        if (!switches.stopKa) send(conn, { type: 'ka' });
        startKa(conn);
    }

    function onStart(conn, message) {
        const id = message.id;
        if (typeof id !== 'string' || id === '') {
            send(conn, errorFrame('error', null, 400, 'start without an id', 'BadRequestException'));
            return;
        }
        const payload = message.payload && typeof message.payload === 'object' ? message.payload : {};
        const auth = payload.extensions && payload.extensions.authorization;
        if (!auth || !authorize(auth.Authorization)) {
            send(conn, errorFrame('error', id, 401, 'Unauthorized', 'UnauthorizedException'));
            return;
        }
        let request = null;
        try {
            request = JSON.parse(payload.data);
        } catch (e) {
            send(conn, errorFrame('error', id, 400, 'the data of start is not JSON', 'BadRequestException'));
            return;
        }
        let document = null;
        let problems = [];
        try {
            document = parse(String(request && request.query));
            problems = validate(schema, document).map((e) => e.message);
        } catch (e) {
            problems = [e.message];
        }
        const operation = document && problems.length === 0 ? getOperationAST(document) : null;
        if (problems.length === 0 && (!operation || operation.operation !== 'subscription')) {
            problems = ['the document is not one subscription'];
        }
        if (problems.length) {
            send(conn, errorFrame('error', id, 400, problems[0], 'ValidationError'));
            return;
        }
        const variables = request.variables && typeof request.variables === 'object' ? request.variables : {};
        const selection = operation.selectionSet.selections[0];
        const args = {};
        for (const argument of selection.arguments || []) {
            const node = argument.value;
            args[argument.name.value] = node.kind === 'Variable' ? variables[node.name.value] : node.value;
        }
        if (typeof args.clientId === 'string') {
            if (!tokensOfClient.has(args.clientId)) tokensOfClient.set(args.clientId, new Set());
            tokensOfClient.get(args.clientId).add(conn.token);
        }
        conn.subscriptions.set(id, {
            id, document, variables, field: selection.name.value, clientId: args.clientId, roomId: args.roomId,
        });
        if (!switches.withholdStartAck) send(conn, { type: 'start_ack', id });
    }

    function onStop(conn, message) {
        if (typeof message.id !== 'string') return;
        conn.subscriptions.delete(message.id);
        send(conn, { type: 'complete', id: message.id });
    }

    function onMessage(conn, data, isBinary) {
        const text = data.toString('utf8');
        conn.frames.push(isBinary ? { binary: text } : text);
        let message = null;
        try {
            message = JSON.parse(text);
        } catch (e) {
            send(conn, errorFrame('error', null, 400, 'message is not JSON', 'BadRequestException'));
            return;
        }
        if (!message || typeof message !== 'object') return;
        if (message.type === 'connection_init') onInit(conn);
        else if (!conn.acked) send(conn, errorFrame('error', message.id, 400, 'not initialised', 'BadRequestException'));
        else if (message.type === 'start') onStart(conn, message);
        else if (message.type === 'stop') onStop(conn, message);
    }

    function notify({ clientId, field, value }) {
        let delivered = 0;
        const root = { [field]: withTypename(field, value) };
        for (const conn of connections.values()) {
            if (!conn.acked) continue;
            for (const sub of conn.subscriptions.values()) {
                if (sub.field !== field || sub.clientId !== clientId) continue;
                if (sub.roomId !== undefined && value && sub.roomId !== value.roomId) continue;
                const result = execute({ schema, document: sub.document, rootValue: root, variableValues: sub.variables });
                const payload = { data: result.data ?? null };
                if (result.errors && result.errors.length) payload.errors = result.errors.map((e) => ({ message: e.message }));
                if (send(conn, { type: 'data', id: sub.id, payload })) delivered++;
            }
        }
        return delivered;
    }

    bus.on('notify', notify);

    server.on('upgrade', (req, socket, head) => {
        const url = new URL(req.url, 'https://localhost');
        if (url.pathname !== PATH) return; // another handler's, or nobody's
        const offered = String(req.headers['sec-websocket-protocol'] || '').split(',').map((s) => s.trim());
        const header = decodeBase64Json(url.searchParams.get('header'));
        if (!offered.includes(PROTOCOL) || !header.ok || url.searchParams.get('payload') !== 'e30=') {
            socket.end('HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 0\r\n\r\n');
            return;
        }
        const token = header.value && header.value.Authorization;
        const until = refusedTokens.get(token);
        if (until !== undefined && Date.now() < until) {
            // Refused after the upgrade, with a close frame ("try again later"): the client learns at once
            // that this connection is over, as from a service that sheds load.
            refusedAtMs.push(Date.now());
            wss.handleUpgrade(req, socket, head, (ws) => {
                ws.on('error', () => {});
                ws.close(1013, 'refused by control');
            });
            return;
        }
        wss.handleUpgrade(req, socket, head, (ws) => {
            const conn = {
                number: nextConnection++,
                ws,
                headerText: header.raw,
                token: header.value && header.value.Authorization,
                host: header.value && header.value.host,
                acked: false,
                account: null,
                subscriptions: new Map(),
                frames: [],
                kaTimer: null,
                kaStopped: false,
                protocol: ws.protocol,
                query: url.search,
                closed: false,
            };
            connections.set(conn.number, conn);
            ws.on('message', (data, isBinary) => onMessage(conn, data, isBinary));
            ws.on('close', () => {
                conn.closed = true;
                stopKa(conn);
                connections.delete(conn.number);
            });
            ws.on('error', () => {});
        });
    });

    // The connections a control command addresses: body.connection (a number), else those with a
    // subscription for body.clientId, else every connection.
    function targets(body) {
        const all = [...connections.values()];
        if (Number.isInteger(body.connection)) return all.filter((c) => c.number === body.connection);
        if (typeof body.clientId === 'string' && body.byClient !== false) {
            return all.filter((c) => [...c.subscriptions.values()].some((s) => s.clientId === body.clientId));
        }
        return all;
    }

    function describe(conn) {
        return {
            connection: conn.number,
            headerText: conn.headerText,
            token: conn.token,
            host: conn.host,
            authorized: authorize(conn.token) !== null,
            acked: conn.acked,
            protocol: conn.protocol,
            query: conn.query,
            frames: conn.frames,
            subscriptions: [...conn.subscriptions.values()].map((s) => ({
                id: s.id, field: s.field, clientId: s.clientId, roomId: s.roomId ?? null, variables: s.variables,
            })),
        };
    }

    const commands = {
        // {} -> every open connection with its decoded header, frames received and subscriptions.
        realtimeConnections: () => ({ connections: [...connections.values()].map(describe) }),
        // {clientId, field, value} or {clientId, target: "room"|"client", type, roomId, payload}.
        publish: (body) => {
            let { field, value } = body;
            if (!field) {
                field = body.target === 'room' ? 'receiveRoomNotification' : 'receiveClientNotification';
                value = { clientId: body.clientId, type: body.type, payload: body.payload ?? null };
                if (body.target === 'room') value.roomId = body.roomId;
            }
            return { delivered: notify({ clientId: body.clientId, field, value }) };
        },
        // {on: bool}: start_ack is not sent for later starts.
        withholdStartAck: (body) => { switches.withholdStartAck = body.on !== false; return { ok: true }; },
        // {on: bool}: no more ka on any connection.
        stopKa: (body) => { switches.stopKa = body.on !== false; return { ok: true }; },
        // {type: "error"|"connection_error", errorCode?, message?, id?, noErrors?} to the targets.
        sendError: (body) => {
            const type = body.type === 'connection_error' ? 'connection_error' : 'error';
            const frame = body.noErrors ? { type } : errorFrame(type, body.id, body.errorCode, body.message, body.errorType || 'Error');
            if (body.noErrors && body.id) frame.id = body.id;
            return { sent: targets(body).filter((c) => send(c, frame)).length };
        },
        // {code?, terminate?}: close the targets' sockets (a close frame, or a plain TCP end).
        closeSocket: (body) => {
            const chosen = targets(body);
            for (const conn of chosen) {
                if (body.terminate) conn.ws.terminate();
                else conn.ws.close(Number.isInteger(body.code) ? body.code : 1000, 'closed by control');
            }
            return { closed: chosen.length };
        },
        // {clientId | token, ms}: WebSocket connections with the client's token(s) are closed (1013) as
        // soon as they open, for `ms` (0 ends the refusal). Answers the tokens refused.
        refuseConnections: (body) => {
            const ms = Number.isInteger(body.ms) && body.ms >= 0 ? body.ms : 0;
            const tokens = typeof body.token === 'string' ? [body.token]
                : [...(tokensOfClient.get(body.clientId) || [])];
            for (const token of tokens) {
                if (ms > 0) refusedTokens.set(token, Date.now() + ms);
                else refusedTokens.delete(token);
            }
            return { tokens: tokens.length };
        },
        // {} -> how many upgrades were refused so far, and when (ms).
        refusedUpgrades: () => ({ refused: refusedAtMs.length, atMs: refusedAtMs }),
        // {id}: a "data" message without a payload.
        dataWithoutPayload: (body) => ({ sent: targets(body).filter((c) => send(c, { type: 'data', id: body.id })).length }),
        // {data?}: one binary frame.
        binaryFrame: (body) => {
            const bytes = Buffer.from(typeof body.data === 'string' ? body.data : '{"type":"ka"}', 'utf8');
            const chosen = targets(body).filter((c) => c.ws.readyState === c.ws.OPEN);
            for (const conn of chosen) conn.ws.send(bytes, { binary: true });
            return { sent: chosen.length };
        },
        // A second connection_ack.
        secondAck: (body) => ({ sent: targets(body).filter((c) => send(c, { type: 'connection_ack' })).length }),
        // {text}: any text frame as given.
        rawFrame: (body) => ({ sent: targets(body).filter((c) => send(c, String(body.text))).length }),
    };

    function control(command, body) {
        const handler = Object.prototype.hasOwnProperty.call(commands, command) ? commands[command] : null;
        return handler ? handler(body || {}) : undefined;
    }

    function close() {
        bus.off('notify', notify);
        for (const conn of connections.values()) {
            stopKa(conn);
            conn.ws.terminate();
        }
        connections.clear();
    }

    return { control, close };
}

module.exports = { attach, PATH, PROTOCOL };
