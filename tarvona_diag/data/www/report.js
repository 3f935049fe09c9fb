// Report page of tarvona_diag: picks the tests, runs the CGI with the JSON
// format and shows the document as sections. Every value from the report is
// put into the page as text (textContent), never as markup.
'use strict';
(function () {
  var CGI = '/cgi-bin/tarvona_diag';
  // ?timeout=N (seconds) shortens or lengthens the wait; uhttpd stops a
  // CGI after its own script_timeout (60 s by default) and answers 504.
  var TIMEOUT_S = Number(new URLSearchParams(location.search).get('timeout'));
  if (!(TIMEOUT_S > 0)) TIMEOUT_S = 120;

  // The groups and tests in the report's order; "always" tests cannot be
  // switched off.
  var GROUPS = [
    ['Система', [
      ['sys_version', 'Версия OpenWrt', 1], ['sys_kernel', 'Версия ядра', 1],
      ['sys_uptime', 'Uptime', 1], ['sys_cpu', 'Загрузка CPU'], ['sys_memory', 'Память'],
      ['sys_disk', 'Дисковое пространство'], ['sys_time', 'Системное время', 1]]],
    ['Сеть', [
      ['net_interfaces', 'Сетевые интерфейсы'], ['net_links', 'Статус линков'],
      ['net_routes', 'Таблица маршрутизации'], ['net_routes6', 'IPv6 маршруты'],
      ['net_arp', 'ARP таблица'], ['net_dns', 'DNS серверы'],
      ['net_conntrack', 'Conntrack статистика'], ['net_traffic', 'Статистика трафика'],
      ['net_ping', 'Проверка связи'], ['net_wifi', 'Беспроводные интерфейсы'],
      ['net_nftables', 'Правила nftables']]],
    ['Сервисы', [
      ['svc_cron', 'cron'], ['svc_network', 'network'], ['svc_firewall', 'firewall'],
      ['svc_dnsmasq', 'dnsmasq'], ['svc_velmora', 'velmora'], ['svc_singbox', 'sing-box'],
      ['svc_podkop', 'podkop'], ['svc_brimvale', 'brimvale'], ['svc_zapret', 'zapret'],
      ['svc_zapret2', 'zapret2'], ['svc_ytunblock', 'youtubeUnblock'],
      ['svc_dohproxy', 'doh-proxy'], ['svc_stubby', 'stubby'], ['svc_telemt', 'telemt'],
      ['svc_log', 'Системный лог']]],
    ['Списки', [['svc_overlap', 'Анализ списков и пересечений']]]
  ];

  var $ = function (id) { return document.getElementById(id); };

  // el('td', {class: 'x'}, child, ...): strings become text nodes.
  function el(tag, attrs) {
    var e = document.createElement(tag);
    if (attrs) Object.keys(attrs).forEach(function (k) { e.setAttribute(k, attrs[k]); });
    for (var i = 2; i < arguments.length; i++) {
      var c = arguments[i];
      if (c === null || c === undefined) continue;
      e.appendChild(typeof c === 'object' ? c : document.createTextNode(String(c)));
    }
    return e;
  }

  // ---- test chooser ----
  function buildChooser() {
    var groups = $('groups');
    GROUPS.forEach(function (g) {
      var fs = el('fieldset', { 'class': 'group' }, el('legend', null, g[0]));
      var free = g[1].filter(function (t) { return !t[2]; });
      if (free.length > 1) {
        var all = el('button', { type: 'button', 'class': 'small' }, 'все');
        var none = el('button', { type: 'button', 'class': 'small' }, 'ничего');
        all.setAttribute('aria-label', g[0] + ': выбрать все');
        none.setAttribute('aria-label', g[0] + ': снять все');
        all.onclick = function () { setGroup(fs, true); };
        none.onclick = function () { setGroup(fs, false); };
        fs.appendChild(el('div', { 'class': 'toggle' }, all, ' ', none));
      }
      g[1].forEach(function (t) {
        var cb = el('input', { type: 'checkbox', name: 'test', value: t[0], id: 't-' + t[0] });
        cb.checked = true;
        if (t[2]) { cb.disabled = true; cb.setAttribute('data-always', '1'); }
        fs.appendChild(el('label', { 'for': 't-' + t[0] }, cb, ' ', t[1], ' ',
          el('code', null, t[0]), t[2] ? el('small', null, ' (всегда)') : null));
      });
      groups.appendChild(fs);
    });
    groups.addEventListener('change', updateLinks);
  }

  function setGroup(fs, on) {
    fs.querySelectorAll('input[type=checkbox]').forEach(function (b) { if (!b.disabled) b.checked = on; });
    updateLinks();
  }

  // The list is always explicit: an empty list would mean "every test".
  function selectedTests() {
    var keys = [];
    document.querySelectorAll('#groups input[type=checkbox]').forEach(function (b) {
      if (b.checked) keys.push(b.value);
    });
    return keys.join(',');
  }

  function cgiUrl(format, download) {
    var q = [];
    if (download) q.push('action=download');
    if (format) q.push('format=' + format);
    q.push('tests=' + selectedTests());
    return CGI + '?' + q.join('&');
  }

  // fetch() refuses a URL that carries credentials, and a relative one takes
  // them from the page's address (http://root:...@router/): go by the origin.
  function absolute(url) {
    return location.origin + url;
  }

  function updateLinks() {
    $('dl-txt').href = cgiUrl('text', true);
    $('dl-json').href = cgiUrl('json', true);
    textCache = null;
  }

  // ---- running the CGI ----
  var busy = false, textCache = null;

  function setBusy(on, what) {
    busy = on;
    $('run').disabled = on;
    $('copy').disabled = on;
    $('progress').hidden = !on;
    $('report').setAttribute('aria-busy', on ? 'true' : 'false');
    if (!on) { clearInterval(setBusy.timer); return; }
    var t0 = Date.now();
    var show = function () {
      $('progress-text').textContent = what + '… ' + Math.floor((Date.now() - t0) / 1000) + ' с';
    };
    show();
    setBusy.timer = setInterval(show, 1000);
  }

  function showError(msg, detail) {
    var box = $('error');
    box.textContent = '';
    box.appendChild(el('p', null, el('strong', null, msg)));
    if (detail) box.appendChild(el('pre', null, detail));
    box.hidden = false;
    $('status').textContent = '';
  }

  function snippet(text) {
    text = text.replace(/\s+$/, '');
    return text.length > 400 ? text.slice(0, 400) + '…' : text;
  }

  // Resolves with {status, text} of a 2xx answer; rejects with an Error whose
  // message is the text to show (HTTP status included when there was one).
  function fetchReport(format) {
    var ctrl = new AbortController();
    var timer = setTimeout(function () { ctrl.abort(); }, TIMEOUT_S * 1000);
    var res = null;
    var status = function () { return 'HTTP ' + res.status + (res.statusText ? ' ' + res.statusText : ''); };
    return fetch(absolute(cgiUrl(format, false)), { cache: 'no-store', credentials: 'same-origin', signal: ctrl.signal })
      .then(function (r) { res = r; return r.text(); })
      .then(function (text) {
        clearTimeout(timer);
        if (!res.ok) {
          var why = res.status === 401 ? 'нужен пароль root роутера.' :
            res.status === 504 ? 'время ожидания истекло, веб-сервер остановил программу отчёта.' :
            res.status === 404 ? 'программа отчёта не найдена на роутере.' :
            'программа отчёта завершилась с ошибкой.';
          throw failure('Ошибка: ' + status() + ' — ' + why, snippet(text));
        }
        return { status: status(), text: text };
      }, function (err) {
        clearTimeout(timer);
        var got = res ? ' (пришли только заголовки, ' + status() + ')' : ' (HTTP-ответа нет)';
        if (err && err.name === 'AbortError') {
          throw failure('Время ожидания истекло: отчёт не получен за ' + TIMEOUT_S + ' с' + got +
            '. Выберите меньше тестов: пинги и поиск имён идут дольше всего.');
        }
        throw failure(res ? 'Ответ оборвался' + got + '.' :
          'Сервер не ответил: соединение закрыто без HTTP-ответа (программа отчёта не запустилась или завершилась аварийно).',
          String(err && err.message || err));
      });
  }

  function failure(msg, detail) {
    var e = new Error(msg);
    e.detail = detail;
    return e;
  }

  function run(ev) {
    if (ev) ev.preventDefault();
    if (busy) return;
    $('error').hidden = true;
    $('status').textContent = '';
    setBusy(true, 'Выполняется отчёт');
    fetchReport('json').then(function (r) {
      var doc;
      try { doc = JSON.parse(r.text); } catch (e) { doc = null; }
      if (!doc || typeof doc !== 'object' || !doc.system) {
        throw failure('Ответ не является отчётом в формате JSON (' + r.status + ', ' +
          new Blob([r.text]).size + ' байт).', r.text ? 'Начало ответа:\n' + snippet(r.text) : 'Пустой ответ.');
      }
      var out = $('report');
      out.textContent = '';
      out.appendChild(renderReport(doc));
      $('status').textContent = 'Отчёт готов: ' + (doc.timestamp || '') + '.';
    }).catch(function (e) {
      showError(e.message, e.detail);
    }).then(function () { setBusy(false); });
  }

  // ---- copy the text report ----
  function copyText(text) {
    if (navigator.clipboard && window.isSecureContext) {
      return navigator.clipboard.writeText(text).then(function () { return true; }, function () { return copyFallback(text); });
    }
    return Promise.resolve(copyFallback(text));
  }

  // Plain http (the usual way to a router) has no Clipboard API; the old
  // copy command works only right after a click.
  function copyFallback(text) {
    var ta = el('textarea', { 'class': 'offscreen', readonly: '', 'aria-hidden': 'true' });
    ta.value = text;
    document.body.appendChild(ta);
    ta.select();
    var ok = false;
    try { ok = document.execCommand('copy'); } catch (e) { ok = false; }
    document.body.removeChild(ta);
    return ok;
  }

  function copy() {
    if (busy) return;
    $('error').hidden = true;
    var done = function (ok, text) {
      if (ok) {
        $('status').textContent = 'Текстовый отчёт скопирован (' + new Blob([text]).size + ' байт).';
      } else {
        textCache = text;
        $('status').textContent = 'Текстовый отчёт готов: нажмите «Копировать текст» ещё раз, чтобы скопировать его.';
      }
    };
    if (textCache !== null) {
      var t = textCache;
      copyText(t).then(function (ok) { done(ok, t); });
      return;
    }
    setBusy(true, 'Готовится текстовый отчёт');
    fetchReport('text').then(function (r) {
      setBusy(false);
      return copyText(r.text).then(function (ok) { done(ok, r.text); });
    }).catch(function (e) {
      setBusy(false);
      showError(e.message, e.detail);
    });
  }

  // ---- rendering ----
  function section(title, id) {
    return el('section', { 'class': 'sect', 'aria-labelledby': id }, el('h2', { id: id }, title));
  }

  function block(title) {
    var b = el('div', { 'class': 'block' }, el('h3', null, title));
    for (var i = 1; i < arguments.length; i++) if (arguments[i]) b.appendChild(arguments[i]);
    return b;
  }

  function table(caption, heads, rows, numeric) {
    var tr = el('tr');
    heads.forEach(function (h, i) { tr.appendChild(el('th', numeric && numeric[i] ? { scope: 'col', 'class': 'num' } : { scope: 'col' }, h)); });
    var body = el('tbody');
    rows.forEach(function (r) {
      var row = el('tr');
      r.forEach(function (c, i) { row.appendChild(el('td', numeric && numeric[i] ? { 'class': 'num' } : null, c)); });
      body.appendChild(row);
    });
    return el('div', { 'class': 'scroll', tabindex: '0', role: 'region', 'aria-label': caption },
      el('table', null, el('caption', { 'class': 'offscreen' }, caption), el('thead', null, tr), body));
  }

  function pre(text) { return el('pre', null, text); }

  function fold(title, text, open) {
    var d = el('details', { 'class': 'fold' }, el('summary', null, title), pre(text));
    d.open = !!open;
    return d;
  }

  function line(label, value) { return el('p', { 'class': 'kv' }, el('span', { 'class': 'k' }, label), ' ', value); }

  function mark(ok, yes, no) {
    return el('span', { 'class': 'badge ' + (ok ? 'ok' : 'bad') }, ok ? '[✓] ' + yes : '[✗] ' + no);
  }

  function renderReport(d) {
    var f = document.createDocumentFragment();
    var head = el('div', { 'class': 'meta' },
      line('Дата и время:', d.timestamp || ''), line('Hostname:', d.hostname || ''));
    f.appendChild(head);
    f.appendChild(renderSystem(d.system || {}));
    if (d.network) f.appendChild(renderNetwork(d.network));
    if (d.services) f.appendChild(renderServices(d));
    return f;
  }

  function renderSystem(s) {
    var sec = section('Система', 'r-system');
    var v = s.version;
    if (v) {
      sec.appendChild(block('Версия OpenWrt', table('Версия OpenWrt', ['Поле', 'Значение'],
        [['DISTRIB_ID', v.distrib_id], ['DISTRIB_RELEASE', v.release], ['DISTRIB_REVISION', v.revision],
          ['DISTRIB_TARGET', v.target], ['DISTRIB_ARCH', v.arch], ['DISTRIB_DESCRIPTION', v.description]])));
    }
    if ('kernel' in s) sec.appendChild(block('Версия ядра', el('p', null, s.kernel)));
    if ('uptime' in s) sec.appendChild(block('Uptime', el('p', null, s.uptime)));
    if (s.load) {
      sec.appendChild(block('Загрузка CPU', el('p', null, s.load.map(function (x) { return Number(x).toFixed(2); }).join(' '))));
    }
    if (s.memory) {
      var m = s.memory, k = ['total', 'used', 'free', 'shared', 'buffers', 'available'];
      sec.appendChild(block('Память', table('Память', [''].concat(k),
        [['Mem:'].concat(k.map(function (x) { return m[x]; }))], [0, 1, 1, 1, 1, 1, 1])));
    }
    if (s.disk) {
      sec.appendChild(block('Дисковое пространство', table('Дисковое пространство',
        ['Filesystem', 'Size', 'Used', 'Avail', 'Use%', 'Mounted on'],
        s.disk.map(function (r) { return [r.filesystem, r.size, r.used, r.available, r.percent, r.mount]; }),
        [0, 1, 1, 1, 1, 0])));
    }
    if ('time' in s) sec.appendChild(block('Системное время', el('p', null, s.time)));
    return sec;
  }

  function renderNetwork(n) {
    var sec = section('Сеть', 'r-network');
    var add = function (b) { sec.appendChild(b); };
    if (n.interfaces) {
      add(block('Сетевые интерфейсы', table('Сетевые интерфейсы', ['Интерфейс', 'Состояние', 'Адрес'],
        n.interfaces.map(function (r) { return [r.name, r.status, r.ip]; }))));
    }
    if (n.links) {
      add(block('Статус линков', table('Статус линков', ['Интерфейс', 'Состояние', 'MAC'],
        n.links.map(function (r) { return [r.name, r.status, r.mac]; }))));
    }
    if (n.routes) {
      add(block('Таблица маршрутизации', table('Таблица маршрутизации', ['Назначение', 'Шлюз', 'Устройство', 'Метрика'],
        n.routes.map(function (r) { return [r.destination, r.gateway || '-', r.device, r.metric]; }))));
    }
    if (n.routes6) {
      add(block('IPv6 маршруты', table('IPv6 маршруты', ['Назначение', 'Шлюз', 'Устройство'],
        n.routes6.map(function (r) { return [r.destination, r.gateway || '-', r.device]; }))));
    }
    if ('arp' in n) add(block('ARP таблица', pre(n.arp)));
    if (n.dns) {
      var ul = el('ul', { 'class': 'plain' });
      n.dns.forEach(function (a) { ul.appendChild(el('li', null, 'nameserver ', el('code', null, a))); });
      add(block('DNS серверы', ul));
    }
    if (n.conntrack) {
      add(block('Conntrack статистика', line('Текущих соединений:', String(n.conntrack.current)),
        line('Максимум соединений:', String(n.conntrack.max))));
    }
    if (n.traffic) {
      add(block('Статистика трафика', table('Статистика трафика',
        ['Interface', 'RX bytes', 'RX packets', 'TX bytes', 'TX packets'],
        n.traffic.map(function (r) { return [r.interface, r.rx_bytes, r.rx_packets, r.tx_bytes, r.tx_packets]; }),
        [0, 1, 1, 1, 1])));
    }
    if (n.ping) {
      var rows = [];
      Object.keys(n.ping).forEach(function (via) {
        Object.keys(n.ping[via]).forEach(function (target) {
          var p = n.ping[via][target];
          rows.push([via, target, p.success ? '[✓] OK' : '[✗] FAIL', Number(p.latency_ms).toFixed(2)]);
        });
      });
      var pc = n.proxy_check, proxy = null;
      if (pc) {
        proxy = el('p', null, 'Opera-proxy: ', pc.success ? mark(true, 'HTTP ' + pc.http_code) : mark(false, '', pc.error || 'failed'));
      }
      add(block('Проверка связи', table('Проверка связи', ['Через', 'Цель', 'Результат', 'мс'], rows, [0, 0, 0, 1]), proxy));
    }
    if (n.wifi) add(block('Беспроводные интерфейсы', pre(n.wifi)));
    [['wifi_config', 'Конфигурация (/etc/config/wireless)'], ['wifi_rx_queues', 'MT76 RX Queues'],
      ['wifi_hw_queues', 'MT76 HW Queues'], ['wifi_dmesg', 'dmesg MT7x']].forEach(function (w) {
      if (n[w[0]]) add(fold(w[1], n[w[0]]));
    });
    if (n.nftables) add(fold('Правила nftables', n.nftables));
    return sec;
  }

  function renderServices(d) {
    var sec = section('Сервисы', 'r-services');
    if (!d.services.length) sec.appendChild(el('p', null, 'Нет данных о сервисах.'));
    d.services.forEach(function (s) {
      var card = el('article', { 'class': 'svc' }, el('h3', null, s.name));
      if (!s.hidden) {
        card.appendChild(el('p', { 'class': 'badges' },
          el('span', { 'class': 'k' }, 'Статус:'), ' ', mark(s.running, 'работает (PID: ' + s.pid + ')', 'остановлен'), ' ',
          el('span', { 'class': 'k' }, 'Автозапуск:'), ' ', mark(s.enabled, 'включён', 'выключен')));
      }
      if (s.config) card.appendChild(fold('Конфигурация', s.config));
      sec.appendChild(card);
    });
    if (d.overlap) sec.appendChild(renderOverlap(d.overlap));
    if (d.log) sec.appendChild(fold('Системный лог', d.log));
    return sec;
  }

  function renderOverlap(o) {
    var b = block('Анализ списков и пересечений');
    var rows = [];
    [['podkop', o.podkop_sections], ['brimvale', o.brimvale_sections]].forEach(function (p) {
      (p[1] || []).forEach(function (s) { rows.push([p[0], s.name, s.type, s.interface || '', s.lists.join(', ')]); });
    });
    if (rows.length) b.appendChild(table('Секции', ['Сервис', 'Секция', 'Тип', 'Интерфейс', 'Списки'], rows));
    var conflicts = o.conflicts || [];
    if (conflicts.length) {
      b.appendChild(el('h4', null, 'Конфликты'));
      b.appendChild(table('Конфликты', ['Список', 'Сервис', 'Секция', 'Также в'], conflicts.map(function (c) {
        return ['⚠ ' + c.list, c.service, c.section, c.conflicts_with.map(function (w) {
          return w.replace(' (*)', ' (весь трафик)');
        }).join(', ')];
      })));
    } else {
      b.appendChild(el('p', null, 'Конфликтов не обнаружено.'));
    }
    if (o.nslookup) {
      b.appendChild(el('h4', null, 'NSLookup'));
      b.appendChild(table('NSLookup', ['Домен', 'IP'], o.nslookup.map(function (r) { return [r.domain, r.ip]; })));
    }
    return b;
  }

  document.addEventListener('DOMContentLoaded', function () {
    buildChooser();
    updateLinks();
    $('choose').addEventListener('submit', run);
    $('copy').addEventListener('click', copy);
    $('copy').disabled = false;
    document.documentElement.setAttribute('data-ready', '1');
  });
})();
